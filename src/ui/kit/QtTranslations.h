#pragma once
// Qt's own texts (standard dialogs, button boxes, a text field's context menu) in Korean, whatever the
// system locale: the rest of the window speaks Korean too.

class QCoreApplication;
class QTranslator;

namespace QtTranslations {

// Loads Qt's Korean catalogue into the application, which owns it; none when the system has none
// installed.
QTranslator* installKorean(QCoreApplication& app);

} // namespace QtTranslations
