#pragma once

#include <QString>

#include <optional>

// The text of a picture file, read in a language of the catalogue (English
// for "auto"); nothing, with the reason in error, when the picture cannot
// be read or the language's data is missing.
std::optional<QString> RecognizeImageFile(
    const QString &fileName, const QString &languageCode, QString *error);
