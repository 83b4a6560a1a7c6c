#include "messenger/policy/WhitelistFile.h"

#include <QFileInfo>

WhitelistFile::WhitelistFile(QString path)
    : m_path(std::move(path)),
      m_writer(std::make_unique<StateFileWriter>(m_path, JsonStateFile::Privacy::Private))
{}

Whitelist WhitelistFile::load()
{
    // What an earlier owner of the file asked to be written is what is read.
    StateFileWriter::waitForPath(m_path);
    m_loadError.reset();
    m_setAside.clear();
    m_stored = Whitelist::empty();
    if (!QFileInfo::exists(m_path)) {
        m_writer->clearUnreadable();
        return m_stored;
    }
    const auto document = JsonStateFile::readExplained(m_path);
    if (!document) {
        m_loadError = document.error().reason;
        m_writer->markUnreadable();
        return m_stored;
    }
    // QJsonDocument holds an object or an array; fromJson refuses the array.
    const QJsonValue value =
        document->isObject() ? QJsonValue(document->object()) : QJsonValue(document->array());
    QList<SetAsideEntry> setAside;
    auto whitelist = Whitelist::fromJson(value, &setAside);
    if (!whitelist) {
        m_loadError = whitelist.error();
        m_writer->markUnreadable();
        return m_stored;
    }
    if (setAside.isEmpty()) {
        m_writer->clearUnreadable();
    } else {
        // The ids that could be read still allow their senders; the others allow nobody.
        m_setAside = setAside;
        m_loadError = SetAsideEntry::describe(setAside);
        m_writer->markUnreadable();
    }
    m_stored = *whitelist;
    return m_stored;
}

void WhitelistFile::save(const Whitelist& whitelist, StateFileWriter::Done saved)
{
    m_writer->writeJson(whitelist.toJson(),
                        [this, whitelist, saved = std::move(saved)](const StateFileWriter::Outcome& outcome) {
                            if (!outcome)
                                m_stored = whitelist;
                            if (saved)
                                saved(outcome);
                        });
}
