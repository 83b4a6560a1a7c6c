#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace QtTranslations {

QTranslator* installKorean(QCoreApplication& app)
{
    // "qt_ko" is the catalogue that pulls in qtbase's and the other modules' Korean texts.
    auto* translator = new QTranslator(&app);
    if (!translator->load(u"qt_ko"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace QtTranslations
