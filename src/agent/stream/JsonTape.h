#pragma once
// One JSON text parsed into a flat list of values that point into the text, for reading a few fields of a
// record without building a QJsonDocument. Accepts and rejects exactly what QJsonDocument::fromJson of Qt 6.4
// does (its loose number forms and unknown escapes included), and gives the same values, so a record read
// through it reads as it did through QJsonDocument.
//
// Values are laid out in document order: an object is followed by its members (a key, then the key's value
// and everything inside it), an array by its elements. Each value knows the position just past itself.

#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <vector>

class JsonTape {
public:
    enum class Type : quint8 { null, boolean, number, string, object, array };
    enum class Error : quint8 { none, invalidJson, invalidUtf8 };

    struct Node {
        // Strings: from just after the opening quote to the closing quote.
        quint32 begin = 0;
        quint32 end = 0;
        // The position just past this value and everything inside it.
        quint32 next = 0;
        // Members of an object, elements of an array.
        quint32 count = 0;
        Type type = Type::null;
        // Strings: must go through the slow decode (escapes, or a leading byte order mark that decoding
        // drops). Booleans: the value. Numbers: held as a whole number.
        bool flag = false;
        union {
            qint64 integer = 0;
            double real;
        };
    };

    // Parses all of `text`, which every later read points into: it must outlive them.
    Error parse(QByteArrayView text);

    qsizetype size() const { return qsizetype(m_nodes.size()); }
    const Node& at(quint32 index) const { return m_nodes[index]; }

    QString string(quint32 index) const;
    // The string at `index` as a key of a QJsonObject is compared: escapes decoded, and a leading byte
    // order mark written as is kept (string() drops it, as QJsonObject::keys() does).
    QString keyText(quint32 index) const;
    // Whether the key at `index` is `key` as QJsonObject::value finds it: byte for byte unless escaped.
    bool stringEquals(quint32 index, QLatin1StringView key) const;
    // Whether the string at `index` holds an escape.
    bool escaped(quint32 index) const;
    QByteArrayView rawString(quint32 index) const
    {
        const Node& n = m_nodes[index];
        return m_text.sliced(n.begin, n.end - n.begin);
    }
    double number(quint32 index) const
    {
        const Node& n = m_nodes[index];
        return n.flag ? double(n.integer) : n.real;
    }
    QJsonValue toJsonValue(quint32 index) const;

    // Drops the space kept from earlier parses when it grew past what ordinary lines need.
    void trim();

private:
    friend class JsonTapeParser;
    QByteArrayView m_text;
    std::vector<Node> m_nodes;
};
