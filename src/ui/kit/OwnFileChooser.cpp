#include "ui/kit/OwnFileChooser.h"

#include "ui/kit/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <QValidator>
#include <QWindow>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace OwnFileChooser {

namespace {

const QString kindKey = u"--kind"_s;

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::folder:
        return u"folder"_s;
    case Kind::files:
        return u"files"_s;
    case Kind::saveFile:
        return u"save"_s;
    }
    return {};
}

// Qt's own label in Korean where its catalogue has one ("Open" reads "열기"); any other as it is.
QString inKorean(const QString& label)
{
    const QByteArray source = label.toUtf8();
    const QString translated = QCoreApplication::translate("QFileDialog", source.constData());
    return translated.isEmpty() ? label : translated;
}

class ChooserDialog final : public QFileDialog {
public:
    ChooserDialog(QWidget* parent, const Question& question)
        : QFileDialog(parent, question.title, question.folder), m_kind(question.kind)
    {}

    std::optional<QStringList> typed;

protected:
    void accept() override
    {
        // Qt's dialog reads quotes in the field as around several names ("a" "b"): a path typed with quotes
        // in its name would be refused. One that is there as typed is taken as typed, as the desktop's
        // chooser takes it.
        const auto* field = findChild<QLineEdit*>(u"fileNameEdit"_s);
        const QString text = field ? field->text().trimmed() : QString();
        if (text.contains(u'"')) {
            const QString path = QDir::cleanPath(
                QDir(directory())
                    .absoluteFilePath(text.startsWith(u"~/"_s) ? QDir::homePath() + text.mid(1) : text));
            const QFileInfo info(path);
            const bool fits = m_kind == Kind::folder ? info.isDir()
                              : m_kind == Kind::files
                                  ? info.isFile()
                                  : !info.isDir() && QFileInfo(info.absolutePath()).isDir();
            if (fits && (m_kind != Kind::saveFile || !info.exists() || replaces(info.fileName()))) {
                typed = QStringList{path};
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    // The question Qt's dialog asks before a file is written over, in its own words.
    bool replaces(const QString& name)
    {
        const QString text =
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                .arg(name);
        return QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    }

    const Kind m_kind;
};

// Why the dialog starts where it does, under its own controls.
void addNote(QFileDialog& dialog, const QString& note)
{
    if (note.isEmpty())
        return;
    auto* label = new QLabel(note, &dialog);
    label->setObjectName(u"startNote"_s);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

// The desktop keeps the dialog over the window that asked, as it keeps the window's own dialogs.
void belongTo(QFileDialog& dialog, const QString& parentWindow)
{
    if (!parentWindow.startsWith(u"x11:"_s) || QGuiApplication::platformName() != u"xcb"_s)
        return;
    bool ok = false;
    const WId id = parentWindow.mid(4).toULongLong(&ok, 16);
    if (!ok || id == 0)
        return;
    QWindow* owner = QWindow::fromWinId(id);
    if (!owner)
        return;
    QObject::connect(&dialog, &QObject::destroyed, owner, [owner] { delete owner; });
    dialog.winId();
    if (QWindow* own = dialog.windowHandle())
        own->setTransientParent(owner);
}

// Hears the field's text before the dialog does: the dialog looks for what is typed as it changes, and a path
// on a mount that stopped answering holds it there. Takes every text.
class TypedLookout final : public QValidator {
public:
    TypedLookout(QObject* parent, std::function<void(const QString&)> typed)
        : QValidator(parent), m_typed(std::move(typed))
    {}
    State validate(QString& input, int&) const override
    {
        m_typed(input);
        return Acceptable;
    }

private:
    std::function<void(const QString&)> m_typed;
};

QString geometryText(const QRect& rect)
{
    if (rect.isEmpty())
        return {};
    return u"%1,%2,%3,%4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<QRect> geometryOf(const QString& text)
{
    if (text.isEmpty())
        return QRect();
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

// Centred over the window that asked, on that window's screen.
void placeDialog(QFileDialog& dialog, const QRect& over)
{
    if (over.isEmpty())
        return;
    // At the size it shows at.
    if (!dialog.testAttribute(Qt::WA_Resized))
        dialog.adjustSize();
    const QScreen* screen = QGuiApplication::screenAt(over.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    dialog.move(placeOver(dialog.size(), over, screen->availableGeometry()));
}

} // namespace

QPoint placeOver(QSize size, const QRect& over, const QRect& screen)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(over.center());
    // The title bar stays on the screen whatever the window's size.
    placed.moveRight(std::min(placed.right(), screen.right()));
    placed.moveBottom(std::min(placed.bottom(), screen.bottom()));
    placed.moveLeft(std::max(placed.left(), screen.left()));
    placed.moveTop(std::max(placed.top(), screen.top()));
    return placed.topLeft();
}

QByteArray lookingLine(const QString& path)
{
    return QByteArray("at ") + QUrl::fromLocalFile(path).toEncoded();
}

std::optional<QString> lookingAt(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u"at "_s))
        return std::nullopt;
    const QUrl url = QUrl::fromEncoded(trimmed.mid(3).toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

void tellLooks(QFileDialog& dialog, std::function<void(const QString& path)> look)
{
    auto said = std::make_shared<QString>();
    const auto tell = [said, look = std::move(look)](const QString& path) {
        if (path.isEmpty() || path == *said)
            return;
        *said = path;
        look(path);
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, tell);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, tell);
    if (auto* field = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s)) {
        QFileDialog* asked = &dialog;
        field->setValidator(new TypedLookout(field, [asked, tell](const QString& typed) {
            const QString text = typed.trimmed();
            if (text.isEmpty())
                return;
            // As the dialog reads it, without a look at the disk.
            const QString expanded =
                text.startsWith(u"~/"_s) || text == u"~"_s ? QDir::homePath() + text.mid(1) : text;
            tell(QDir::cleanPath(QDir(asked->directory().path()).absoluteFilePath(expanded)));
        }));
    }
}

QString program()
{
    const QString named = qEnvironmentVariable("VORN_FILE_CHOOSER");
    if (!named.isEmpty())
        return named;
    return QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(programName);
}

QStringList arguments(const Question& question)
{
    return {kindKey,       kindName(question.kind), u"--title"_s,  question.title,
            u"--accept"_s, question.acceptLabel,    u"--folder"_s, question.folder,
            u"--name"_s,   question.fileName,       u"--note"_s,   question.note,
            u"--parent"_s, question.parentWindow,   u"--over"_s,   geometryText(question.over)};
}

std::optional<Question> fromArguments(const QStringList& arguments)
{
    if (arguments.size() % 2 != 0)
        return std::nullopt;
    Question question;
    bool kindGiven = false;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& key = arguments.at(i);
        const QString& value = arguments.at(i + 1);
        if (key == kindKey) {
            kindGiven = true;
            if (value == kindName(Kind::folder))
                question.kind = Kind::folder;
            else if (value == kindName(Kind::files))
                question.kind = Kind::files;
            else if (value == kindName(Kind::saveFile))
                question.kind = Kind::saveFile;
            else
                return std::nullopt;
        } else if (key == u"--title"_s) {
            question.title = value;
        } else if (key == u"--accept"_s) {
            question.acceptLabel = value;
        } else if (key == u"--folder"_s) {
            question.folder = value;
        } else if (key == u"--name"_s) {
            question.fileName = value;
        } else if (key == u"--note"_s) {
            question.note = value;
        } else if (key == u"--parent"_s) {
            question.parentWindow = value;
        } else if (key == u"--over"_s) {
            const std::optional<QRect> over = geometryOf(value);
            if (!over)
                return std::nullopt;
            question.over = *over;
        } else {
            return std::nullopt;
        }
    }
    if (!kindGiven)
        return std::nullopt;
    return question;
}

QByteArray answerText(const QStringList& paths)
{
    QByteArray text;
    for (const QString& path : paths)
        text += QUrl::fromLocalFile(path).toEncoded() + '\n';
    return text + answerEnd + '\n';
}

std::optional<QString> pathOfLine(const QString& line)
{
    const QUrl url = QUrl::fromEncoded(line.trimmed().toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return url.toLocalFile();
}

QFileDialog* makeDialog(const Question& question, QWidget* parent)
{
    auto* dialog = new ChooserDialog(parent, question);
    // Qt's own widgets: a platform theme's native dialog would go to the desktop's portal again.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QtTranslations::speakKorean(*dialog);
    switch (question.kind) {
    case Kind::folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case Kind::files:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Kind::saveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!question.fileName.isEmpty())
            dialog->selectFile(question.fileName);
        break;
    }
    if (!question.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, inKorean(question.acceptLabel));
    // A list of completions is a popup, which takes the pointer and the keys of the whole desktop while it
    // shows: caught in a folder that stopped answering with its list open, the chooser would hold every
    // window's input, vorn's 취소 among them. Paths are typed whole.
    if (auto* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s))
        field->setCompleter(nullptr);
    addNote(*dialog, question.note);
    belongTo(*dialog, question.parentWindow);
    placeDialog(*dialog, question.over);
    return dialog;
}

QStringList chosen(QFileDialog& dialog)
{
    if (auto* own = dynamic_cast<ChooserDialog*>(&dialog); own && own->typed)
        return *own->typed;
    const QStringList selected = dialog.selectedFiles();
    return dialog.fileMode() == QFileDialog::ExistingFiles ? selected : selected.mid(0, 1);
}

} // namespace OwnFileChooser
