#pragma once

#include "platform/RawValueTable.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// What the persona's closed choices share: one key whose raw value is the
// backend's id, the choices in their fixed order, and parsing that falls
// back to the builder's default. `Option` provides `rawValues` (a
// RawValueTable over its keys) and a default constructor giving the
// builder's default.
template<typename Option, typename KeyType>
class PersonaOption
{
public:
    using Key = KeyType;

    constexpr Key key() const { return m_key; }
    QString rawValue() const { return Option::rawValues.text(m_key); }
    QString id() const { return rawValue(); }

    // Exact, case-sensitive match; any other text gives nothing.
    static std::optional<Key> keyFromRawValue(QStringView text) { return Option::rawValues.find(text); }
    // An id read from a persona record: its option, else the default.
    static Option parse(QStringView id)
    {
        const std::optional<Key> key = keyFromRawValue(id);
        return key ? Option(*key) : Option();
    }
    // The choices in the order pickers list them.
    static QList<Option> all() { return Option::rawValues.template all<Option>(); }

    friend bool operator==(const Option &a, const Option &b) { return a.key() == b.key(); }
    friend size_t qHash(const Option &option, size_t seed = 0) noexcept { return qHash(option.rawValue(), seed); }

protected:
    constexpr explicit PersonaOption(Key key)
        : m_key(key)
    {
    }

private:
    Key m_key;
};
