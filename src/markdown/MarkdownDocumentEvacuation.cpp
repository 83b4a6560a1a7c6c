// The model's rescue of edits that cannot be saved: a side copy in the first place that takes it.

#include "DocumentPaths.h"
#include "MarkdownDocumentModel.h"
#include "MarkdownFileWriter.h"
#include "UnsavedEdits.h"

#include <core/storage/StateFileWriter.h>

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

std::optional<QString> MarkdownDocumentModel::flushOrEvacuate()
{
    pullEdits();
    settle();
    cancelAutosave();
    if (!isDirty())
        return std::nullopt;
    save(false);
    if (!isDirty())
        return std::nullopt;
    return evacuateUnsavedEdits(skipReason());
}

MarkdownDocumentModel::EvacuationReason MarkdownDocumentModel::skipReason() const
{
    if (!DocumentPaths::fileExists(m_path))
        return EvacuationReason::missing;
    if (m_conflict == DocumentConflict::externalChange)
        return EvacuationReason::externalChange;
    if (m_conflict == DocumentConflict::unreadable)
        return EvacuationReason::unreadable;
    return EvacuationReason::writeFailed;
}

QString MarkdownDocumentModel::reasonText(EvacuationReason reason)
{
    switch (reason) {
    case EvacuationReason::missing:
        return u"원래 경로에 파일이 없어(외부 삭제·이동, 또는 순환 링크) 저장할 자리가 없었다"_s;
    case EvacuationReason::unreadable:
        return u"원본을 읽지 못해(비UTF8·권한) 그 위에 쓰는 것을 막았다"_s;
    case EvacuationReason::externalChange:
        return u"외부(다른 에디터·다듬기 세션의 Claude)가 파일을 먼저 고쳐 자동 저장이 보류됐다(덮어쓸지는 사람이 골라야 한다)"_s;
    case EvacuationReason::notAnswering:
        return u"폴더가 응답하지 않아(멈춘 네트워크 드라이브·외장 디스크) 저장하지 못한 채 앱을 닫았다"_s;
    case EvacuationReason::onItsWay:
        return u"폴더는 응답했지만 앞선 작업이 길어, 저장할 차례가 오기 전에 앱을 닫았다"_s;
    case EvacuationReason::writeFailed:
        break;
    }
    return u"쓰기 자체가 실패했다(권한·디스크·링크 미해결 — 위 로그 참고)"_s;
}

std::optional<QString> MarkdownDocumentModel::evacuateUnsavedEdits(EvacuationReason reason)
{
    const Evacuated evacuated = evacuate(m_path, m_text, m_savedText, rescueFolders, reason, true, place);
    say(evacuated.infoLines, evacuated.errorLines);
    return evacuated.copy;
}

MarkdownDocumentModel::Evacuated
MarkdownDocumentModel::evacuate(const QString& path, const QString& text, const QString& base,
                                const QStringList& rescueFolders, EvacuationReason reason, bool nearTheFile,
                                const std::optional<UnsavedEdits::Place>& kept)
{
    Evacuated said;
    if (text.isEmpty())
        return said;
    const QString why = reasonText(reason);
    // A rescue folder first: a copy beside a document whose folder is gone or full is found by no one, or
    // not written at all.
    QStringList places;
    // Each step told as answered: a slow disk is waited for, one that stopped is not (the quit's drain and
    // the question that waits for the copy look at this).
    for (const QString& folder : rescueFolders) {
        if (UnsavedEdits::prepare(folder))
            places.append(folder);
        StateFileWriter::answered();
    }
    if (nearTheFile)
        if (const std::optional<QString> near = DocumentPaths::nearestExistingAncestor(path))
            places.append(*near);
    if (places.isEmpty()) {
        said.errorLines << u"md evacuation failed: "_s + path + u" — "_s + why +
                               u". 대피 사본을 둘 폴더가 "_s + u"하나도 없다. 미저장 "_s + countOf(text) +
                               u"자를 잃는다."_s;
        return said;
    }
    // Without a look at the document's folder the document's own permissions are not known either.
    const unsigned permissions = nearTheFile ? sideFilePermissions(path) : 0600;
    for (qsizetype i = 0; i < places.size(); ++i)
        if (std::optional<QString> copy =
                evacuateInto(path, text, base, places[i], why, permissions, i + 1 == places.size(), said,
                             placeOf(path, places[i], rescueFolders), kept)) {
            said.copy = copy;
            return said;
        }
    return said;
}

std::optional<QString> MarkdownDocumentModel::evacuateInto(const QString& path, const QString& text,
                                                           const QString& base, const QString& folder,
                                                           const QString& why, unsigned permissions,
                                                           bool lastPlace, Evacuated& said,
                                                           const QString& place,
                                                           const std::optional<UnsavedEdits::Place>& kept)
{
    const QString loss =
        lastPlace ? u"미저장 "_s + countOf(text) + u"자를 잃는다."_s : u"다음 자리에 남기기를 시도한다."_s;
    const QByteArray body = text.toUtf8();
    const EvacuationSlot slot = slotIn(path, folder, body, base);
    StateFileWriter::answered();
    switch (slot.kind) {
    case EvacuationSlot::Kind::use:
        if (auto written = MarkdownFileWriter::writeNew(slot.url, body, permissions); written) {
            StateFileWriter::answered();
            // Found again by this document's path, and offered back only over the text it was kept from;
            // unlabelled, by its name and fingerprint as before, and asked about before it is put back.
            (void)UnsavedEdits::label(slot.url, path, base, permissions, kept);
            said.errorLines << u"md unsaved edits evacuated: "_s + path + u" → "_s + slot.url + u" — "_s +
                                   why + u". "_s + u"미저장 "_s + countOf(text) + u"자를 "_s + place +
                                   u"에 남겼다(원래 경로에 되살리지도, 원본을 "_s +
                                   u"덮지도 않는다). 필요하면 이 파일을 직접 옮길 것."_s;
            return slot.url;
        } else {
            said.errorLines << u"md evacuation failed: "_s + path + u" → "_s + slot.url + u" — "_s + why +
                                   u". "_s + written.error().message + u". "_s + loss;
        }
        return std::nullopt;
    case EvacuationSlot::Kind::alreadySaved:
        said.infoLines << u"md unsaved edits already evacuated: "_s + path + u" → "_s + slot.url + u" — "_s +
                              why + u". "_s + u"같은 내용의 사본이 이미 있어 새로 만들지 않았다."_s;
        return slot.url;
    case EvacuationSlot::Kind::exhausted:
        break;
    }
    said.errorLines << u"md evacuation failed: "_s + path + u" — "_s + why + u". 대피 사본 이름을 "_s +
                           QString::number(evacuationAttempts) + u"번 시도해도 비어 있는 것을 못 찾았다. "_s +
                           loss;
    return std::nullopt;
}

QString MarkdownDocumentModel::placeOf(const QString& path, const QString& folder,
                                       const QStringList& rescueFolders)
{
    const QString own = DocumentPaths::folderPart(path);
    if (folder == own)
        return u"문서 옆"_s;
    if (rescueFolders.contains(folder))
        return u"대피 폴더("_s + folder + u')';
    return u"문서보다 "_s + QString::number(DocumentPaths::ancestorDistance(own, folder)) +
           u"단계 위 폴더("_s + folder + u')';
}

unsigned MarkdownDocumentModel::sideFilePermissions(const QString& path)
{
    // The copy may land far above the document, even in a shared folder: it is never more readable than
    // the document was, and private when that is no longer known.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 0777;
    return 0600;
}

MarkdownDocumentModel::EvacuationSlot MarkdownDocumentModel::evacuationURL(const QString& folder,
                                                                           const QByteArray& body) const
{
    return slotIn(m_path, folder, body, m_savedText);
}

MarkdownDocumentModel::EvacuationSlot MarkdownDocumentModel::slotIn(const QString& path,
                                                                    const QString& folder,
                                                                    const QByteArray& body,
                                                                    const std::optional<QString>& base)
{
    const QString stem = stemIn(path, folder);
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (int n = 1; n <= evacuationAttempts; ++n) {
        const QString candidate =
            prefix + stem + (n >= 2 ? QLatin1Char('-') + QString::number(n) : QString()) + u".unsaved"_s;
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0)
            return {EvacuationSlot::Kind::use, candidate};
        QFile existing(candidate);
        // Another document's copy of the same fingerprint is never taken for this one's, nor a copy of the
        // same edits made over another text.
        if (S_ISREG(st.st_mode) && existing.open(QIODevice::ReadOnly) && existing.readAll() == body &&
            UnsavedEdits::belongsTo(candidate, path) && (!base || UnsavedEdits::baseOf(candidate) == base))
            return {EvacuationSlot::Kind::alreadySaved, candidate};
    }
    return {EvacuationSlot::Kind::exhausted, {}};
}

QString MarkdownDocumentModel::evacuationStem(const QString& folder) const
{
    return stemIn(m_path, folder);
}

QString MarkdownDocumentModel::stemIn(const QString& path, const QString& folder)
{
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QString relative = path.startsWith(prefix) ? path.mid(prefix.size()) : DocumentPaths::lastComponent(path);
    relative.replace(QLatin1Char('/'), QLatin1Char('-'));
    return relative + u"--"_s + DocumentPaths::pathFingerprint(path);
}

std::optional<QString> MarkdownDocumentModel::nearestExistingAncestor() const
{
    return DocumentPaths::nearestExistingAncestor(m_path);
}
