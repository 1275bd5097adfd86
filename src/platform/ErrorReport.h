#pragma once

#include <QString>

class TErrorReporter;

// The one way the program reports errors that have no window to show them.
// One reporter is in place at a time; at first the standard error one.
void ReportError(const QString &message);

// Puts reporter in place, or the standard error one for nullptr, and returns
// the one it replaces (nullptr for the standard error one). The caller keeps
// ownership.
TErrorReporter *SetErrorReporter(TErrorReporter *reporter);
