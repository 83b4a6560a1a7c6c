/*
 * Runs the message card: attachment chips, a text editor, option menus, a context gauge and the
 * send or stop button. The draft, attachments and options live in ProjectChat; controls write to
 * it and its change signals call the refresh methods, so the widgets follow the session instead of
 * holding their own copy. Pasted, dropped and chosen files meet in attachFiles, which checks them
 * off the main thread and hands the answer to attachLookedAt. Controls and menus must be built
 * before the first refresh. A null chat is allowed and leaves the card mostly inert.
 */
#include "MessageComposer.h"

#include "AutocompletePopup.h"
#include "ComposerTextEditor.h"
#include "ContextBudgetIndicator.h"
#include "SendKeyTextView.h"

#include <agent/composer/ComposerCandidateSource.h>
#include <agent/options/AgentEffort.h>
#include <agent/options/AgentPermissionMode.h>
#include <agent/options/ClaudeModel.h>
#include <agent/session/ProjectChat.h>
#include <core/process/FutureOnOwner.h>
#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/AttachmentCache.h>
#include <core/text/KoreanParticle.h>
#include <runtime/MessengerBridge.h>
#include <runtime/ProjectService.h>
#include <ui/kit/Dialogs.h>
#include <ui/kit/MenuToolButton.h>
#include <ui/kit/MessageContextChip.h>
#include <ui/kit/MessengerViewParts.h>
#include <ui/kit/RowButton.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/ViewStyle.h>

#include <QAccessible>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <memory>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

// Used both as the card's layout margin and, doubled, in minimumSizeHint; the two must stay the
// same value or the least width comes out wrong.
constexpr int kInset = 14;
constexpr int kPopupInset = 6;
constexpr int kIconSize = 14;
constexpr int kSendIconSize = 22;
// How long attaching waits for its files to be looked at before the window goes on; a file on a mount that
// stopped answering is attached when its answer comes.
constexpr int kLookWaitMs = 200;

// Runs inside the lane's job that attachFiles starts, so it must not touch widgets or the
// composer. A path without an attachable form is dropped, the form that comes back replaces the
// one given, and order and duplicates are kept.
QStringList attachablePaths(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (const std::optional<QString> file = ProjectChat::attachablePath(path))
            files << *file;
    return files;
}

// A path ending in a slash has no file name: "/a/b/" would leave a chip blank, so the whole path
// is shown instead.
QString fileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// One local file among the URLs is enough to take a drag; attachDropped later leaves out the
// others, such as web links.
bool carriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// A file name cut in the middle to fit its width (at most the chip's 220).
class MiddleElided : public QLabel {
public:
    // The label's own text is overwritten with the elided form on resize, so the full name is kept
    // apart in m_full and measured from there.
    MiddleElided(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Measured from m_full, not from the text now shown: a hint taken from an already elided name
    // would never let the label grow back. With the limit at 220, a name 80 pixels wide asks for
    // 81 and one 300 wide asks for 220.
    QSize sizeHint() const override
    {
        const int natural = QFontMetrics(font()).horizontalAdvance(m_full) + 1;
        return {std::min(natural, MessageComposer::chipNameWidth), QLabel::sizeHint().height()};
    }
    // Lets a long name shrink to 48 pixels, while a name shorter than that asks for no more than
    // its natural width.
    QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 48), sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Changing the text here does not change the width hint, which depends on m_full, so the
        // resize does not set off another one of a different width.
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

// Focus comes by Tab only, so clicking one of these buttons leaves the keyboard in the editor.
QToolButton* symbolButton(const QString& symbol, const QColor& tint, int size, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcon::icon(symbol, tint));
    button->setIconSize({size, size});
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Qt wraps a tooltip only when it is rich text. The conversion makes it so and escapes the plain
// text, so a "<" in it is shown as written.
void setTip(QWidget* widget, const QString& tip)
{
    widget->setToolTip(Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
}

} // namespace

// The order matters: children go into the column from top to bottom, wireEditor needs the editor,
// and the refresh calls come last because they write to the buttons, menu actions and icons made
// by buildControls and buildMenus. The signals of the chat and messengers report later changes
// only, so the first state has to be pulled by those calls.
MessageComposer::MessageComposer(ProjectService* projects, MessengerBridge* messengers, ProjectChat* chat,
                                 bool isActive, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_messengers(messengers), m_chat(chat),
      m_autocomplete(new ComposerAutocompleteModel(this))
{
    setAcceptDrops(true);
    setMaximumWidth(maxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(10);
    column->addWidget(buildChips());
    m_editor = new ComposerTextEditor(chat ? chat->composerFocusToken() : 0, isActive, this);
    column->addWidget(m_editor);
    column->addWidget(buildControls());
    if (m_gauge)
        m_gauge->setActive(isActive);

    // A click on a row only asks the model to confirm it; the popup itself inserts nothing.
    m_popup = new AutocompletePopup(
        m_autocomplete, [this](int row) { m_autocomplete->requestConfirm(row); }, this);
    // Lets eventFilter put the popup back in place when it is shown or its contents ask for a new
    // layout.
    m_popup->installEventFilter(this);
    // New candidates change the popup's height; its lower edge stays on the card.
    connect(m_autocomplete, &ComposerAutocompleteModel::candidatesChanged, this,
            [this] { QTimer::singleShot(0, this, &MessageComposer::placePopup); });
    wireEditor();

    if (m_chat) {
        // Attachments also decide whether an empty draft can be sent, so the send button is
        // refreshed along with the chips.
        connect(m_chat, &ProjectChat::attachmentsChanged, this, [this] {
            refreshChips();
            refreshSendStop();
        });
        connect(m_chat, &ProjectChat::isRunningChanged, this, [this] {
            refreshSendStop();
            refreshPermissionMenu();
        });
        connect(m_chat, &ProjectChat::modelChanged, this, &MessageComposer::refreshModelMenu);
        connect(m_chat, &ProjectChat::effortChanged, this, &MessageComposer::refreshEffortMenu);
        connect(m_chat, &ProjectChat::permissionModeChanged, this, &MessageComposer::refreshPermissionMenu);
        connect(m_chat, &ProjectChat::spawnedPermissionModeChanged, this,
                &MessageComposer::refreshPermissionMenu);
        connect(m_chat, &ProjectChat::threadKeyChanged, this, &MessageComposer::refreshMessenger);
    }
    if (m_messengers) {
        connect(m_messengers, &MessengerBridge::slackLinkChanged, this, &MessageComposer::refreshMessenger);
        connect(m_messengers, &MessengerBridge::telegramLinkChanged, this,
                &MessageComposer::refreshMessenger);
    }
    buildMenus();
    refreshChips();
    refreshModelMenu();
    refreshEffortMenu();
    refreshPermissionMenu();
    refreshMessenger();
    refreshSendStop();
}

// A popup still parented to the composer is deleted by Qt with the other children. One moved to a
// host by setPopupHost would outlive the composer, together with a click handler that captures it,
// and so is deleted here.
MessageComposer::~MessageComposer()
{
    // The popup may live in another widget; it goes with the composer.
    if (m_popup && m_popup->parent() != this)
        delete m_popup.data();
}

AutocompletePopup* MessageComposer::popup() const
{
    return static_cast<AutocompletePopup*>(m_popup.data());
}

QString MessageComposer::placeholder()
{
    return u"Message the agent, tag @files, or use /commands and /skills"_s;
}

// What a file waiting for its folder says: the folder, not a project's, is the one that does not answer.
QString MessageComposer::notAnsweringText(const QString& folder)
{
    return u"‘"_s + folder + u"’ 폴더가 응답하지 않아요 — 응답하면 첨부합니다"_s;
}

// ---- Building

QWidget* MessageComposer::buildChips()
{
    m_chipsArea = new QScrollArea(this);
    m_chipsArea->setFrameShape(QFrame::NoFrame);
    m_chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both bars off, chips that do not fit in the row are clipped and show no scroll bar.
    m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setWidgetResizable(true);
    m_chipsArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_chipsRow = new QWidget;
    m_chipsLayout = new QHBoxLayout(m_chipsRow);
    m_chipsLayout->setContentsMargins(0, 0, 0, 0);
    m_chipsLayout->setSpacing(8);
    m_chipsArea->setWidget(m_chipsRow);
    // Has to come after setWidget, which turns the background fill on for the widget it is given;
    // done earlier, it would be undone and the row would cover the card's own painting.
    m_chipsRow->setAutoFillBackground(false);
    m_chipsArea->viewport()->setAutoFillBackground(false);
    return m_chipsArea;
}

QToolButton* MessageComposer::menuButton(const QString& help)
{
    auto* button = new MenuToolButton(this);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize({kIconSize, kIconSize});
    button->setFont(ViewStyle::font(FontRole::callout));
    button->setMenu(new QMenu(button));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    setTip(button, help);
    // A narrow pane may take the label away (see fitControls), so the symbol alone is the least it needs.
    button->setIcon(SymbolIcon::icon(u"sparkle"_s, ViewStyle::tint(TintRole::secondary)));
    // sizeHint follows the current style, so the button is made icon-only just long enough to be
    // measured and then put back. Any icon of the same size would do for this; the refresh methods
    // set the real one.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setMinimumWidth(button->sizeHint().width());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QWidget* MessageComposer::buildControls()
{
    auto* row = new QWidget(this);
    m_controls = row;
    // Resizes of this row arrive in eventFilter, which calls fitControls to match the labels to
    // the new width.
    row->installEventFilter(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QColor secondary = ViewStyle::tint(TintRole::secondary);

    m_attach = symbolButton(u"plus"_s, secondary, kIconSize + 2, row);
    setTip(m_attach,
           u"파일 첨부 — 로컬 경로를 에이전트에 전달 (Ctrl+V 이미지 붙여넣기·드래그&드롭도 가능)"_s);
    m_attach->setAccessibleName(u"파일 첨부"_s);
    connect(m_attach, &QToolButton::clicked, this, &MessageComposer::pickAttachments);
    layout->addWidget(m_attach);

    m_modelButton = menuButton(u"모델 선택 — 각 항목은 그 계열의 최신 모델로 실행됩니다"_s);
    m_effortButton = menuButton(u"추론 강도(effort) — 높을수록 더 깊이 사고(느리고 비쌈)"_s);
    m_permissionButton = menuButton(permissionHelp(std::nullopt));
    layout->addWidget(m_modelButton);
    layout->addWidget(m_effortButton);
    layout->addWidget(m_permissionButton);
    layout->addStretch(1);

    // The gauge exists only with a chat, which is why the rest of the code tests m_gauge before
    // using it. A change in its line can change its width, so the controls are fitted again.
    if (m_chat) {
        m_gauge = new ContextBudgetIndicator(m_chat, m_projects, false, row);
        layout->addWidget(m_gauge);
        connect(m_gauge, &ContextBudgetIndicator::lineChanged, this, &MessageComposer::fitControls);
    }

    m_messenger = symbolButton(u"iphone"_s, secondary, kIconSize + 2, row);
    connect(m_messenger, &QToolButton::clicked, this, [this] {
        if (!m_chat || !m_messengers)
            return;
        // The button is a toggle on the thread key, the same value refreshMessenger draws from.
        // The icon is not changed here: it follows when threadKeyChanged arrives.
        if (m_chat->threadKey())
            m_messengers->disconnectSessionFromMessenger(m_chat);
        else
            m_messengers->connectSessionToMessenger(m_chat);
    });
    layout->addWidget(m_messenger);

    m_send = symbolButton(u"arrow.up.circle.fill"_s, secondary, kSendIconSize, row);
    setTip(m_send, u"전송 (↩)"_s);
    m_send->setAccessibleName(u"전송"_s);
    connect(m_send, &QToolButton::clicked, this, &MessageComposer::send);
    m_stop = symbolButton(u"stop.circle.fill"_s, ViewStyle::tint(TintRole::red), kSendIconSize, row);
    setTip(m_stop, u"중지"_s);
    m_stop->setAccessibleName(u"중지"_s);
    connect(m_stop, &QToolButton::clicked, this, [this] {
        if (m_chat)
            m_chat->stop();
    });
    // Both buttons stay in the layout; refreshSendStop shows one and hides the other, so they take
    // turns in the same place.
    layout->addWidget(m_send);
    layout->addWidget(m_stop);
    return row;
}

void MessageComposer::wireEditor()
{
    m_editor->setPlaceholder(placeholder());
    m_editor->setOnSend([this] { send(); });
    // The result tells the editor whether the paste was taken. On false the clipboard's text is
    // pasted as usual.
    m_editor->setOnPasteAttachment([this](const QMimeData& data) { return pasteAttachment(data); });
    m_editor->setOnInterrupt([this] { return m_chat && m_chat->softInterrupt(); });
    m_editor->setAutocomplete(m_autocomplete);
    if (!m_chat)
        return;
    // The saved draft is put in before textEdited is connected, so loading it is not reported back
    // to the chat as an edit.
    m_editor->setText(m_chat->composerInput());
    // The candidate source calls this function later, when the chat may be gone. The guarded
    // pointer then gives an empty command list instead of a dangling access.
    QPointer<ProjectChat> chat = m_chat;
    m_source = new ComposerCandidateSource([chat] { return chat ? chat->slashCommands() : QStringList(); },
                                           m_chat->cwd(), this);
    m_editor->useCandidateSource(m_source);
    // Edits flow from the editor to the chat here, and the composerInputChanged connection below
    // carries changes made on the chat back to the editor. Together they keep one draft, so code
    // that wants to change the text can do so on the chat.
    connect(m_editor, &ComposerTextEditor::textEdited, this, [this](const QString& text) {
        if (m_chat)
            m_chat->setComposerInput(text);
        refreshSendStop();
    });
    connect(m_chat, &ProjectChat::composerInputChanged, this, [this] {
        m_editor->setText(m_chat->composerInput());
        refreshSendStop();
    });
    connect(m_chat, &ProjectChat::composerFocusTokenChanged, this,
            [this] { m_editor->setFocusToken(m_chat->composerFocusToken()); });
}

// ---- Refreshing from the session

void MessageComposer::refreshChips()
{
    // A chip's own remove button may be reporting its click: old chips go after it has returned.
    while (QLayoutItem* item = m_chipsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // A chip waiting for deleteLater is still a child of the row. With its path cleared,
            // chip() and waitingChip() cannot return it in place of the new chip for the same
            // file.
            widget->setProperty("attachmentPath", QVariant());
            widget->setProperty("waitingPath", QVariant());
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which must be deleted here; this does not delete the
        // widget it held.
        delete item;
    }
    const QStringList paths = m_chat ? m_chat->attachments() : QStringList();
    const QColor secondary = ViewStyle::tint(TintRole::secondary);
    for (const QString& path : paths) {
        auto* chip = new MessageContextChip(m_chipsRow);
        chip->setProperty("attachmentPath", path);
        auto* clip = new SymbolLabel(u"paperclip"_s, secondary, kIconSize, chip);
        // The clip is decoration. The name beside it carries the spoken text, so the symbol gets
        // no name of its own.
        clip->setAccessibleName({});
        chip->row()->addWidget(clip);
        auto* name = new MiddleElided(fileName(path), chip);
        name->setFont(ViewStyle::font(FontRole::callout));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, secondary);
        name->setPalette(palette);
        name->setAccessibleName(u"첨부: "_s + fileName(path));
        chip->row()->addWidget(name);
        auto* remove = symbolButton(u"xmark.circle.fill"_s, secondary, kIconSize, chip);
        remove->setObjectName(u"remove"_s);
        setTip(remove, u"첨부 제거"_s);
        remove->setAccessibleName(u"첨부 제거"_s);
        remove->setAccessibleDescription(fileName(path));
        // The path is captured by value because the chip, and the list it was built from, are
        // replaced on the next refresh. Removing it changes the chat, whose attachmentsChanged
        // then rebuilds the row.
        connect(remove, &QToolButton::clicked, this, [this, path] {
            if (m_chat)
                m_chat->removeAttachment(path);
        });
        chip->row()->addWidget(remove);
        chip->setToolTip(Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_chipsLayout->addWidget(chip);
    }
    // Files whose folder does not answer, waiting to be looked at: named, and not yet attached.
    const QColor waiting = ViewStyle::tint(TintRole::orange);
    // Each entry pairs a path with the folder asked about, as attachFiles stored them. These chips
    // get no remove button; they go when forget drops their entry.
    for (const auto& [path, folder] : std::as_const(m_silentLooks)) {
        auto* chip = new MessageContextChip(m_chipsRow);
        chip->setProperty("waitingPath", path);
        auto* clock = new SymbolLabel(u"clock"_s, waiting, kIconSize, chip);
        clock->setAccessibleName({});
        chip->row()->addWidget(clock);
        auto* name = new MiddleElided(fileName(path), chip);
        name->setFont(ViewStyle::font(FontRole::callout));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, secondary);
        name->setPalette(palette);
        const QString said = notAnsweringText(folder);
        name->setAccessibleName(u"첨부 대기: "_s + fileName(path) + u" — "_s + said);
        chip->row()->addWidget(name);
        // Said on the chip itself, not only when the pointer rests on it.
        auto* word = new QLabel(u"폴더가 응답하지 않아요"_s, chip);
        word->setFont(ViewStyle::font(FontRole::caption));
        QPalette warned = word->palette();
        warned.setColor(QPalette::WindowText, waiting);
        word->setPalette(warned);
        word->setAccessibleName({});
        chip->row()->addWidget(word);
        chip->setToolTip(Qt::convertFromPlainText(path + u'\n' + said, Qt::WhiteSpaceNoWrap));
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_chipsLayout->addWidget(chip);
    }
    // The stretch takes up the spare width, so chips keep their own size at the leading edge. It
    // has no widget and is passed over when the height is measured below.
    m_chipsLayout->addStretch(1);
    // New chips are not shown yet, so the row's layout would count them as empty: their own hints say how
    // high the row is.
    int height = 0;
    for (int i = 0; i < m_chipsLayout->count(); ++i)
        if (QWidget* chip = m_chipsLayout->itemAt(i)->widget())
            height = std::max(height, chip->sizeHint().height());
    // With no chips the old height is left alone; the area is hidden on the next line anyway.
    if (height > 0)
        m_chipsArea->setFixedHeight(height);
    m_chipsArea->setVisible(!paths.isEmpty() || !m_silentLooks.isEmpty());
}

void MessageComposer::buildMenus()
{
    // Built once: a choice made in a menu must not delete the action that is reporting it.
    QMenu* models = m_modelButton->menu();
    models->addSection(u"각 항목은 그 계열의 최신 모델로 실행됩니다"_s);
    for (const ClaudeModel model : ClaudeModel::allCases()) {
        QAction* action = models->addAction(model.displayName());
        action->setData(model.rawValue());
        // Only the chat is told. The button's label and the check mark change when modelChanged
        // calls refreshModelMenu, so a choice the chat does not take leaves the menu as it was.
        connect(action, &QAction::triggered, this, [this, model] {
            if (m_chat)
                m_chat->setModel(model);
        });
    }
    MenuToolButton::fitSectionHeaders(models);
    QMenu* efforts = m_effortButton->menu();
    for (const AgentEffort effort : AgentEffort::allCases()) {
        QAction* action = efforts->addAction(effort.displayName());
        action->setData(effort.rawValue());
        connect(action, &QAction::triggered, this, [this, effort] {
            if (m_chat)
                m_chat->setEffort(effort);
        });
    }
    QMenu* modes = m_permissionButton->menu();
    // Starts empty; refreshPermissionMenu fills it and shows it only while the running process has
    // a different mode from the chosen one.
    m_staleSection = modes->addSection(QString());
    const QColor text = palette().color(QPalette::Text);
    for (const AgentPermissionMode mode : AgentPermissionMode::allCases()) {
        auto* action = new QWidgetAction(modes);
        // Made without a parent because setDefaultWidget below passes its ownership to the action.
        auto* row = new RowButton;
        row->setFocusPolicy(Qt::StrongFocus);
        row->row()->setContentsMargins(10, 4, 16, 4);
        row->row()->setSpacing(8);
        auto* icon =
            new SymbolLabel(permissionSymbol(mode.value()),
                            mode.isDangerous() ? ViewStyle::tint(TintRole::orange) : text, kIconSize, row);
        // Icons are stored in the order of allCases(), and refreshPermissionMenu pairs them with
        // the modes by index. A row added out of that order would put the check mark beside the
        // wrong mode.
        m_permissionIcons << icon;
        row->row()->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QWidget(row);
        auto* lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        auto* title = new QLabel(mode.displayName() + (mode.isDangerous() ? u" (위험)"_s : QString()), texts);
        title->setTextFormat(Qt::PlainText);
        auto* description = new QLabel(permissionDescription(mode.value()), texts);
        description->setTextFormat(Qt::PlainText);
        description->setFont(ViewStyle::font(FontRole::caption));
        QPalette descriptionPalette = description->palette();
        descriptionPalette.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
        description->setPalette(descriptionPalette);
        lines->addWidget(title);
        lines->addWidget(description);
        row->row()->addWidget(texts, 1);
        // Read as it is seen, the menu's item as the row: its title, then what it means.
        row->setAccessibleName(title->text());
        row->setAccessibleDescription(description->text());
        action->setDefaultWidget(row);
        action->setText(mode.displayName());
        action->setData(mode.rawValue());
        // The row widget takes the click itself, so the menu's action would not fire without this
        // link.
        connect(row, &RowButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::triggered, this, [this, mode, modes] {
            // The menu does not close by itself when the click lands on a widget inside it, so it
            // is hidden by hand before the mode is set.
            modes->hide();
            if (m_chat)
                m_chat->setPermissionMode(mode);
        });
        modes->addAction(action);
    }
}

void MessageComposer::refreshModelMenu()
{
    if (!m_chat)
        return;
    const ClaudeModel current = m_chat->model();
    m_modelButton->setText(current.displayName());
    m_modelButton->setIcon(SymbolIcon::icon(u"sparkle"_s, ViewStyle::tint(TintRole::secondary)));
    // A new label has a new width, so whether the labels still fit must be worked out again.
    fitControls();
    const QIcon check = SymbolIcon::icon(u"checkmark"_s, palette().color(QPalette::Text));
    // Section headers are separators in a QMenu and must not take part in the comparison. The rest
    // match by the raw value that buildMenus stored in data(), and those that do not match get an
    // empty icon, which clears the previous check mark.
    for (QAction* action : m_modelButton->menu()->actions())
        if (!action->isSeparator())
            action->setIcon(action->data().toString() == current.rawValue() ? check : QIcon());
}

void MessageComposer::refreshEffortMenu()
{
    if (!m_chat)
        return;
    const AgentEffort current = m_chat->effort();
    m_effortButton->setText(current.displayName());
    m_effortButton->setIcon(SymbolIcon::icon(u"brain"_s, ViewStyle::tint(TintRole::secondary)));
    fitControls();
    const QIcon check = SymbolIcon::icon(u"checkmark"_s, palette().color(QPalette::Text));
    // No separator test is needed here, as buildMenus puts only choices into this menu.
    for (QAction* action : m_effortButton->menu()->actions())
        action->setIcon(action->data().toString() == current.rawValue() ? check : QIcon());
}

QString MessageComposer::permissionDescription(int mode)
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added case. A number outside the cases ends at the empty string below.
    switch (AgentPermissionMode::Case(mode)) {
    case AgentPermissionMode::plan:
        return u"계획만, 실행 안 함"_s;
    case AgentPermissionMode::readonly:
        return u"필요할 때마다 물어봄 (읽기는 안 물어봄)"_s;
    case AgentPermissionMode::dontAsk:
        return u"미리 허용한 도구만 — 나머지는 묻지 않고 거부"_s;
    case AgentPermissionMode::acceptEdits:
        return u"파일을 바꾸는 것은 자동 허용 (삭제 포함) · 네트워크는 물어봄"_s;
    case AgentPermissionMode::autoMode:
        return u"분류기가 대신 승인 — 위험한 것만 물어봄"_s;
    case AgentPermissionMode::full:
        return u"모든 도구 허용 — 확인 없이 실행 (네트워크 포함)"_s;
    }
    return {};
}

QString MessageComposer::permissionSymbol(int mode)
{
    // Serves both the button and the menu rows, so a mode has the same symbol in both. The row of
    // the current mode shows a check mark instead.
    switch (AgentPermissionMode::Case(mode)) {
    case AgentPermissionMode::plan:
        return u"list.bullet.clipboard"_s;
    case AgentPermissionMode::readonly:
        return u"hand.raised"_s;
    case AgentPermissionMode::dontAsk:
        return u"hand.raised.slash"_s;
    case AgentPermissionMode::acceptEdits:
        return u"square.and.pencil"_s;
    case AgentPermissionMode::autoMode:
        return u"wand.and.sparkles"_s;
    case AgentPermissionMode::full:
        return u"lock.open"_s;
    }
    return {};
}

// Given a name, the text says that the running process still works under that mode and how the new
// choice takes effect; without one, it says the choice applies from the next message.
QString MessageComposer::permissionHelp(const std::optional<QString>& staleDisplayName)
{
    if (staleDisplayName)
        return u"권한 모드 — 지금 도는 프로세스엔 적용되지 않습니다(현재 "_s + *staleDisplayName +
               u" 실행 중). 배경 작업을 중단하면 다음 메시지부터 적용됩니다"_s;
    return u"권한 모드 — 에이전트의 도구 자율도를 고릅니다 (다음 메시지부터 적용)"_s;
}

// Shows two modes that can differ: the one chosen, in the button's label, symbol and tint, and the
// one the live process was started with, in the tooltip and the menu's top section. It runs on
// changes to either mode and when a run starts or ends.
void MessageComposer::refreshPermissionMenu()
{
    if (!m_chat)
        return;
    const AgentPermissionMode current = m_chat->permissionMode();
    const std::optional<AgentPermissionMode> stale = m_chat->stalePermissionMode();
    const QColor labelTint = ViewStyle::tint(current.isDangerous() ? TintRole::orange : TintRole::secondary);
    m_permissionButton->setText(current.displayName());
    fitControls();
    m_permissionButton->setIcon(SymbolIcon::icon(permissionSymbol(current.value()), labelTint));
    QPalette palette = m_permissionButton->palette();
    palette.setColor(QPalette::ButtonText, labelTint);
    palette.setColor(QPalette::WindowText, labelTint);
    m_permissionButton->setPalette(palette);
    setTip(m_permissionButton,
           permissionHelp(stale ? std::optional<QString>(stale->displayName()) : std::nullopt));
    m_staleSection->setText(
        stale ? u"지금 세션은 "_s + KoreanParticle::join(stale->displayName(), KoreanParticle::Particle::ro) +
                    u" 실행 중 — 변경은 새 프로세스부터"_s
              : QString());
    m_staleSection->setVisible(stale.has_value());
    MenuToolButton::fitSectionHeaders(m_permissionButton->menu());
    const QList<AgentPermissionMode>& modes = AgentPermissionMode::allCases();
    // Pairs modes and icons by position and stops at the shorter list, so an early call, before
    // buildMenus has filled the icons, changes none of them.
    for (qsizetype i = 0; i < modes.size() && i < m_permissionIcons.size(); ++i)
        m_permissionIcons.at(i)->setSymbol(modes.at(i) == current ? u"checkmark"_s
                                                                  : permissionSymbol(modes.at(i).value()));
}

void MessageComposer::refreshMessenger()
{
    using Link = MessengerBridge::MessengerLink;
    const std::optional<SlackThreadKey> thread = m_chat ? m_chat->threadKey() : std::nullopt;
    const bool bound = thread.has_value();
    const bool connected =
        m_messengers && (m_messengers->slackConnected() || m_messengers->telegramConnected());
    // A bound session is as connected as the messenger of its thread, and says so.
    const Link link = !thread || !m_messengers                       ? Link::off
                      : thread->platform == MessengerPlatform::slack ? m_messengers->slackLink()
                                                                     : m_messengers->telegramLink();
    // Green means the thread's own messenger is up and orange that it is connecting or retrying;
    // any other state takes the plain secondary tint.
    const TintRole boundTint = link == Link::connected                              ? TintRole::green
                               : link == Link::retrying || link == Link::connecting ? TintRole::orange
                                                                                    : TintRole::secondary;
    m_messenger->setIcon(bound ? SymbolIcon::icon(u"iphone.badge.checkmark"_s, ViewStyle::tint(boundTint))
                               : SymbolIcon::icon(u"iphone"_s, ViewStyle::tint(TintRole::secondary)));
    // A bound session keeps the button enabled even with no messenger connected, since clicking is
    // how the user releases it.
    m_messenger->setEnabled(connected || bound);
    const QString boundHelp =
        link == Link::connected ? u"메신저 연결됨 — 탭하면 해제"_s
        : link == Link::retrying ? u"메신저 "_s + MessengerViewParts::retryingLinkText() + u" · 탭하면 해제"_s
        : link == Link::connecting ? u"메신저 연결 중… — 탭하면 해제"_s
                                   : u"메신저 연결 안 됨 — 탭하면 해제"_s;
    const QString help = bound ? boundHelp
                         : connected ? u"이 세션을 메신저에 연결 — 원격 알림·답장(DM·화이트리스트 게이트)"_s
                                     : u"먼저 Slack/Telegram을 연결하세요"_s;
    setTip(m_messenger, help);
    m_messenger->setAccessibleName(help);
}

// A draft of spaces alone does not count as text, but one attachment is enough without any. While
// a run is going the answer is no, whatever the draft holds.
bool MessageComposer::canSend() const
{
    if (!m_chat || m_chat->isRunning())
        return false;
    return !m_chat->composerInput().trimmed().isEmpty() || !m_chat->attachments().isEmpty();
}

// Looser than canSend: a single space counts, a run in progress makes no difference, and marked
// text not yet committed to the editor counts too. It reads the editor rather than the chat's copy
// of the draft.
bool MessageComposer::holdsInput() const
{
    if (!m_editor->text().isEmpty() || m_editor->textView()->hasMarkedText())
        return true;
    return m_chat && !m_chat->attachments().isEmpty();
}

// Depends on the running state, the draft and the attachments, so whatever changes one of them has
// to lead here; the connections in the constructor and wireEditor do that.
void MessageComposer::refreshSendStop()
{
    const bool running = m_chat && m_chat->isRunning();
    const bool enabled = canSend();
    m_send->setVisible(!running);
    m_stop->setVisible(running);
    m_send->setEnabled(enabled);
    m_send->setIcon(SymbolIcon::icon(u"arrow.up.circle.fill"_s,
                                     ViewStyle::tint(enabled ? TintRole::accent : TintRole::secondary)));
}

// ---- Actions

void MessageComposer::send()
{
    if (!m_chat)
        return;
    // The same content test as in canSend, repeated because the editor's send key comes here
    // without passing the button's enabled state. A run in progress is not tested here, so such a
    // call goes on to the chat.
    if (m_chat->composerInput().trimmed().isEmpty() && m_chat->attachments().isEmpty())
        return;
    // The editor is not cleared here. It follows the chat's draft through composerInputChanged.
    m_chat->send(m_chat->composerInput());
}

bool MessageComposer::attach(const QStringList& paths)
{
    return attachFiles(paths, false);
}

// True means the files were taken in hand, not that they are attached: a look that is still out
// also gives true. False means no paths, no chat, or a quick answer with nothing attachable, and
// for a paste it lets the text through. The caller is held for at most kLookWaitMs.
bool MessageComposer::attachFiles(const QStringList& paths, bool pasted)
{
    if (paths.isEmpty() || !m_chat)
        return false;
    // The files are looked at off the main thread: a copied, dropped or chosen one may lie on a mount that
    // stopped answering. A path whose look is still out is not looked at again.
    QStringList asked;
    // Leaves out paths already being looked at as well as repeats within this call: with "/a/x"
    // still out, a list of "/a/x", "/a/y", "/a/y" asks only about "/a/y".
    for (const QString& path : paths)
        if (!m_pathsBeingLookedAt.contains(path) && !asked.contains(path))
            asked << path;
    if (asked.isEmpty())
        return true;
    for (const QString& path : asked)
        m_pathsBeingLookedAt.insert(path);
    // Shared by pointer because the job may finish long after this call has timed out and
    // returned; a semaphore on the stack would be gone by then.
    auto answered = std::make_shared<QSemaphore>();
    // On the lane of the first file's folder: a paste or drop comes from one place.
    const QString lane = QFileInfo(asked.first()).path();
    const QFuture<QStringList> look = FolderLanes::run(lane, [asked, answered] {
        // The job holds only copies and the shared semaphore, never the composer, which may be
        // destroyed while a dead mount keeps the job waiting.
        QStringList files = attachablePaths(asked);
        // Released once the files are known. The caller's look.result() then waits, at most, for
        // the job's last step of returning them.
        answered->release();
        return files;
    });
    // The files belong to the chat they were given to. If it is gone when the answer comes,
    // attachLookedAt gets null and does nothing.
    const QPointer<ProjectChat> chat = m_chat;
    // Must run once an answer is in, on the quick path and the late one alike. Otherwise the paths
    // would count as still out and could not be attached again. The chips are rebuilt only if some
    // of these files were shown as waiting.
    const auto forget = [this, asked] {
        for (const QString& path : asked)
            m_pathsBeingLookedAt.remove(path);
        const qsizetype before = m_silentLooks.size();
        m_silentLooks.removeIf(
            [&asked](const std::pair<QString, QString>& look) { return asked.contains(look.first); });
        if (m_silentLooks.size() != before)
            refreshChips();
    };
    // Most looks should be meant for this path: an answer in, say, 50 ms is handled before
    // returning, while one that takes a second goes through onFinished below.
    if (answered->tryAcquire(1, kLookWaitMs)) {
        forget();
        // Nothing to attach in a paste: its text is pasted instead, without a word.
        return attachLookedAt(chat, look.result(), !pasted);
    }
    // By now the caller has been told the paste was taken and its text will not follow, so an
    // answer with nothing to attach is always announced, even for a paste.
    FutureOnOwner::onFinished(this, look, [this, chat, forget](const QStringList& files) {
        forget();
        attachLookedAt(chat, files, true);
    });
    // A folder that has gone the shared measure without an answer is named, and the files wait as chips
    // of their own until it answers.
    ProjectFolder::tellWhenSilent(
        this, lane, ProjectFolder::notAnsweringAfterMs(), [look] { return !look.isFinished(); },
        [this, asked, lane, look] {
            // The answer may have come just before this is called. Waiting chips added then would
            // stay, since the forget that removes them may already have run.
            if (look.isFinished())
                return;
            QStringList names;
            for (const QString& path : asked) {
                m_silentLooks.append({path, lane});
                names << fileName(path);
            }
            refreshChips();
            announce(notAnsweringText(lane) + u": "_s + names.join(u", "_s));
        });
    return true;
}

// Returns whether anything was attached. sayNone decides whether an empty answer is announced; a
// chat that has gone away gives false without a word.
bool MessageComposer::attachLookedAt(ProjectChat* chat, const QStringList& files, bool sayNone)
{
    if (!chat)
        return false;
    // A file given twice (or by two spellings of its path) is attached once, so it is named once.
    QStringList names;
    QSet<QString> named;
    for (const QString& file : files) {
        chat->addAttachablePath(file);
        // The set holds whole paths, so only the same file is left out: "/a/x" and "/b/x" are both
        // named, each as "x".
        if (!named.contains(file)) {
            named.insert(file);
            names << fileName(file);
        }
    }
    if (names.isEmpty()) {
        if (sayNone)
            announce(u"첨부할 수 없는 파일입니다"_s);
        return false;
    }
    announce(u"첨부됨: "_s + names.join(u", "_s));
    return true;
}

// True means the drop was handled, not that a file was attached: the result of attach is passed
// over, because a refusal is announced by attachLookedAt, perhaps after the drop is over.
bool MessageComposer::attachDropped(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths << url.toLocalFile();
    attach(paths);
    return true;
}

bool MessageComposer::pasteAttachment(const QMimeData& data)
{
    // Files are tried first, then a picture, and text is left to the editor by returning false.
    // The order matters when the clipboard offers several forms of the same thing.
    const QStringList paths = AttachmentCache::localPaths(data);
    if (!paths.isEmpty())
        return attachFiles(paths, true);
    // A picture is written to the application's own cache folder.
    const auto saved = AttachmentCache::savePastedImage(data, std::nullopt, u"pasted"_s);
    // There are three outcomes: an error, which is handled here; success with no path, when there
    // was no picture; and success with the path of the saved file. The last line tells the latter
    // two apart.
    if (!saved) {
        // The picture was there to paste: its failure is told where the user pasted it, and no text of it
        // is pasted instead.
        const QString failure = u"붙여넣은 그림을 저장하지 못해 첨부하지 않았습니다 — "_s + saved.error();
        announce(failure);
        if (m_chat)
            m_chat->appendSystemNote(u"⚠️ "_s + failure + u" ("_s + AttachmentCache::directory() + u')');
        return true;
    }
    // The first star gives the optional, which is false when no picture was found, so the text is
    // pasted. The second gives the saved path, which then goes the same way as any pasted file.
    return *saved && attachFiles({**saved}, true);
}

void MessageComposer::pickAttachments()
{
    // Files to attach are mostly the project's own: start there, not in the home folder, unless the project
    // has not answered.
    Dialogs::current().chooseFiles(this,
                                   {u"첨부할 파일을 선택하세요 — 로컬 경로만 에이전트에 전달됩니다"_s,
                                    m_chat ? QStringList{m_chat->cwd()} : QStringList{QDir::homePath()},
                                    u"첨부"_s},
                                   [this](const QStringList& files) {
                                       if (!files.isEmpty())
                                           attach(files);
                                   });
}

// Tells an outcome without a dialog. The description is set before the event goes out, because a
// screen reader answering the event reads it back from the widget. The signal carries the same
// text to other listeners.
void MessageComposer::announce(const QString& text)
{
    m_lastAnnouncement = text;
    setAccessibleDescription(text);
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    emit announced(text);
}

void MessageComposer::setActive(bool active)
{
    m_editor->setActive(active);
    if (m_gauge)
        m_gauge->setActive(active);
}

// Finds attached files only. Waiting chips keep their path under another property, so a file still
// being looked at is found by waitingChip instead.
QWidget* MessageComposer::chip(const QString& path) const
{
    for (auto* chip : m_chipsRow->findChildren<MessageContextChip*>())
        if (chip->property("attachmentPath").toString() == path)
            return chip;
    return nullptr;
}

QWidget* MessageComposer::waitingChip(const QString& path) const
{
    for (auto* chip : m_chipsRow->findChildren<MessageContextChip*>())
        if (chip->property("waitingPath").toString() == path)
            return chip;
    return nullptr;
}

// Looks the button up by the object name refreshChips gives it; the two strings must agree. The
// pointer is good only until the chips are next rebuilt.
QToolButton* MessageComposer::chipRemoveButton(const QString& path) const
{
    QWidget* found = chip(path);
    return found ? found->findChild<QToolButton*>(u"remove"_s) : nullptr;
}

// ---- Popup above the card

void MessageComposer::setPopupHost(QWidget* host)
{
    // A child widget is clipped to its parent and the popup sits above the card, so it needs a
    // host that reaches higher than the composer. The host must be an ancestor of the composer, as
    // placePopup maps coordinates with mapTo. Null brings the popup back to the composer.
    m_popupHost = host;
    m_popup->setParent(host ? host : this);
    // Giving a widget a new parent moves it to the parent's corner, so its place has to be worked
    // out again.
    placePopup();
}

void MessageComposer::placePopup()
{
    QWidget* host = m_popup ? m_popup->parentWidget() : nullptr;
    if (!host)
        return;
    // Resized first, because the height is part of the position: the lower edge is held and the
    // top moves. With the card at (100, 500) in the host and a popup 180 high, the popup goes to
    // (106, 314), leaving 6 pixels above the card.
    m_popup->resize(m_popup->sizeHint());
    const QPoint topLeft = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    m_popup->move(topLeft.x() + kPopupInset, topLeft.y() - m_popup->height() - kPopupInset);
    m_popup->raise();
}

QSize MessageComposer::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    // Folded or not, the gauge's figure is counted: the figure is folded only where a pane could not give
    // this width.
    if (m_controls && m_gauge && m_gauge->isFolded()) {
        // Takes out the gauge's folded width and puts in its unfolded one. If the row needs 200
        // with the gauge at 40, and unfolded it needs 110, the controls come to 270 and the card
        // to 298 with both margins.
        const int controls = m_controls->layout()->minimumSize().width() -
                             m_gauge->minimumSizeHint().width() + m_gauge->unfoldedMinimumWidth();
        least.setWidth(std::max(least.width(), controls + 2 * kInset));
    }
    return least;
}

// In a narrow pane the option menus drop their labels, longest first, rather than show cut-off names; the
// symbol stays and the name is still the button's accessible name.
void MessageComposer::fitControls()
{
    if (!m_controls)
        return;
    const QList<QToolButton*> shortened = {m_permissionButton, m_effortButton, m_modelButton};
    // Everything is unfolded before measuring, so the result depends on the present width alone
    // and labels come back when the pane widens.
    for (QToolButton* button : shortened)
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (m_gauge)
        m_gauge->setFolded(false);
    // Compares the width the row would like with the width it has. Each style change invalidates
    // the layout, so the hint is fresh at every call.
    const auto fits = [this] { return m_controls->layout()->sizeHint().width() <= m_controls->width(); };
    // Stops at the first fit. If the row wants 520 and has 430, and the first two labels save 60
    // and 40, it goes to 460 and then 420, and the model's name stays visible.
    for (QToolButton* button : shortened) {
        if (fits())
            return;
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // The gauge's figure goes last, after every menu is down to its symbol.
    if (m_gauge && !fits())
        m_gauge->setFolded(true);
}

// Only watches: both cases fall through to the base class, so the row and the popup still handle
// their own events.
bool MessageComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_controls && event->type() == QEvent::Resize)
        fitControls();
    if (watched == m_popup && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        placePopup();
    return QWidget::eventFilter(watched, event);
}

void MessageComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A popup living in another widget does not move along with the card, so it is placed again
    // here and in moveEvent.
    placePopup();
}

void MessageComposer::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placePopup();
}

// ---- Card and drops

void MessageComposer::paintEvent(QPaintEvent*)
{
    const QColor base = palette().color(QPalette::Base);
    // The values in braces are the state the drawing below reads, passed along with it. A new
    // state that alters the card's look belongs there as well as in the drawing.
    const QPixmap& card = m_card.of(*this, {base.rgba(), m_dropTargeted}, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = m_dropTargeted ? 2 : 1;
        // A stroke is centred on its path, so the shape is drawn in by half the pen, 0.5 or 1
        // pixel; otherwise the outer half of the border would be cut off at the widget's edge.
        const QRectF shape = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        QPainterPath path;
        path.addRoundedRect(shape, 14, 14);
        QColor fill = base;
        fill.setAlphaF(0.92);
        p.fillPath(path, fill);
        const QColor border = m_dropTargeted ? ViewStyle::tint(TintRole::accent, 0.6)
                                             : ViewStyle::tint(TintRole::secondary, 0.15);
        p.setPen(QPen(border, pen));
        p.drawPath(path);
    });
    QPainter(this).drawPixmap(0, 0, card);
}

// Repaints only on a real change, so callers may set the same state again at no cost.
void MessageComposer::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    update();
}

void MessageComposer::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later moves and the drop only to a widget that accepted the enter, so refusing
    // here also keeps the highlight from showing for a drag without files.
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void MessageComposer::dragMoveEvent(QDragMoveEvent* event)
{
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void MessageComposer::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTargeted(false);
}

void MessageComposer::dropEvent(QDropEvent* event)
{
    // No leave event follows a drop, so the highlight is cleared here, before the test that may
    // return early.
    setDropTargeted(false);
    if (!carriesFiles(event->mimeData()) || !attachDropped(event->mimeData()->urls())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}
