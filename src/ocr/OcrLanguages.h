#pragma once

#include <QString>

// Which of Tesseract's language data reads a language of the catalogue:
// "spa" for "es", "chi_sim" for "zh-CN"; English for automatic detection
// ("auto"). Empty for a language Tesseract has no data for.
QString TesseractLanguage(const QString &code);

// The Debian package that holds a language's data: tesseract-ocr-spa,
// tesseract-ocr-chi-sim.
QString TesseractPackage(const QString &tesseractLanguage);
