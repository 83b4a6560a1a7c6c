#include "QtTranslations.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

QLocale korean()
{
    return QLocale(QLocale::Korean, QLocale::SouthKorea);
}

// Texts of Qt's file dialog that Qt's Korean catalogue leaves in English: the file type the icon provider
// names for what is not a file with a MIME type of its own.
class MissingKorean : public QTranslator {
public:
    explicit MissingKorean(QObject* parent) : QTranslator(parent) {}

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        static const QHash<QString, QString> fileTypes = {
            {u"Folder"_s, u"폴더"_s},     {u"File Folder"_s, u"파일 폴더"_s}, {u"File"_s, u"파일"_s},
            {u"%1 File"_s, u"%1 파일"_s}, {u"Drive"_s, u"드라이브"_s},        {u"Shortcut"_s, u"바로 가기"_s},
            {u"Alias"_s, u"별칭"_s},
        };
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return fileTypes.value(QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

QPointer<QTranslator> ownCatalogue;
std::optional<QLocale> localeBefore;

// The file dialog's model with its size and date columns written in Korean.
class KoreanFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : korean().formattedDataSize(files->size(source));
        case 3:
            return korean().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

namespace QtTranslations {

QTranslator* installKorean(QCoreApplication& app)
{
    // "qt_ko" is the catalogue that pulls in qtbase's and the other modules' Korean texts.
    auto* translator = new QTranslator(&app);
    if (!translator->load(u"qt_ko"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        translator = nullptr;
    }
    // After Qt's, so it is asked first; it holds only what Qt's lacks.
    if (!ownCatalogue) {
        ownCatalogue = new MissingKorean(&app);
        QCoreApplication::installTranslator(ownCatalogue);
        localeBefore = QLocale();
        QLocale::setDefault(korean());
    }
    return translator;
}

void removeKorean(QTranslator* qtCatalogue)
{
    if (qtCatalogue) {
        QCoreApplication::removeTranslator(qtCatalogue);
        delete qtCatalogue;
    }
    if (ownCatalogue) {
        QCoreApplication::removeTranslator(ownCatalogue);
        delete ownCatalogue.data();
    }
    if (localeBefore) {
        QLocale::setDefault(*localeBefore);
        localeBefore.reset();
    }
}

void speakKorean(QFileDialog& dialog)
{
    dialog.setProxyModel(new KoreanFileColumns(&dialog));
    // Qt sizes the date column for an English date; a Korean one is longer ("26. 12. 28. 오후 10:58").
    auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
    if (!view)
        return;
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (const QTime time : {QTime(10, 58), QTime(22, 58)})
        widest = std::max(widest, metrics.horizontalAdvance(korean().toString(
                                      QDateTime(QDate(2088, 12, 28), time), QLocale::ShortFormat)));
    // The cell's own margins on either side, and a character's room so the text is not cut to its last
    // pixel.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    QHeaderView* header = view->header();
    constexpr int dateColumn = 3;
    header->resizeSection(
        dateColumn, std::max(header->sectionSize(dateColumn), widest + margins + metrics.averageCharWidth()));
}

} // namespace QtTranslations
