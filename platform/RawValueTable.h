#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// The raw texts of an enumeration whose cases are 0 .. N-1, in case order:
// the one place where a case becomes its text and a text its case.
template<typename Case, std::size_t N>
class RawValueTable
{
public:
    constexpr explicit RawValueTable(std::array<QStringView, N> texts)
        : m_texts(texts)
    {
    }

    QString text(Case value) const { return m_texts.at(std::size_t(value)).toString(); }

    // Exact, case-sensitive match; any other text gives nothing.
    std::optional<Case> find(QStringView text) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (m_texts[i] == text)
                return Case(i);
        }
        return std::nullopt;
    }

    template<typename Wrapper>
    QList<Wrapper> all() const
    {
        QList<Wrapper> cases;
        for (std::size_t i = 0; i < N; ++i)
            cases.append(Wrapper(Case(i)));
        return cases;
    }

private:
    std::array<QStringView, N> m_texts;
};
