#pragma once
// Qt's own texts (standard dialogs, button boxes, a text field's context menu) in Korean, whatever the
// system locale: the rest of the window speaks Korean too.

class QCoreApplication;
class QFileDialog;
class QTranslator;

namespace QtTranslations {

// Loads Qt's Korean catalogue into the application, which owns it (none when the system has none
// installed), then the application's own Korean for the few texts of Qt's file dialog that catalogue
// lacks, and makes Korean the default locale, in which the shared MIME database names file types.
QTranslator* installKorean(QCoreApplication& app);
// Takes back what installKorean put in, given what it returned.
void removeKorean(QTranslator* qtCatalogue);

// Qt's file dialog writes sizes and dates in the system's locale (often C or English); this one writes
// them in Korean, in a date column wide enough for them.
void speakKorean(QFileDialog& dialog);

} // namespace QtTranslations
