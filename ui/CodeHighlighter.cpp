/*
 * Colours code with the source-highlight library and returns it as an AttributedString. shared
 * keeps one highlighter per theme and font size. load parses the theme's style file through
 * RunFormatterFactory, which makes a character format for each style key, and registers a
 * RunFormatter for each key. All formatters of a highlighter share one sink slot, which colour
 * points at the text being built while it runs. highlight caches results by language file and
 * code, and highlightCodeBlock falls back to plain monospaced text when colouring is not possible.
 */
#include "CodeHighlighter.h"

#include "ui/SystemFonts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <srchilite/formatter.h>
#include <srchilite/formatterfactory.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/parsestyles.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <map>

namespace {
// The number of entries each highlighter's result cache holds before its oldest entry is dropped.
constexpr int cacheLimit = 256;

// Appends each piece of code that source-highlight hands over to the text
// being built, in the piece's style.
class RunFormatter : public srchilite::Formatter
{
public:
    // sink is a shared slot holding a pointer, not the text itself, so its owner can redirect
    // every formatter at once by changing what the slot points at.
    RunFormatter(QTextCharFormat format, std::shared_ptr<AttributedString *> sink)
        : m_format(std::move(format))
        , m_sink(std::move(sink))
    {
    }

    void format(const std::string &text, const srchilite::FormatterParams *) override
    {
        // Output is dropped while the slot is null.
        if (*m_sink && !text.empty())
            (*m_sink)->append(QString::fromStdString(text), m_format);
    }

private:
    QTextCharFormat m_format;
    std::shared_ptr<AttributedString *> m_sink;
};

QColor styleColor(const std::string &value)
{
    // Quotes are stripped before parsing; a value that still does not parse gives an invalid
    // colour.
    QString name = QString::fromStdString(value);
    name.remove(QLatin1Char('"'));
    return QColor::fromString(name);
}

class RunFormatterFactory : public srchilite::FormatterFactory
{
public:
    RunFormatterFactory(qreal fontSize, std::shared_ptr<AttributedString *> sink)
        : m_fontSize(fontSize)
        , m_sink(std::move(sink))
    {
    }

    bool createFormatter(const std::string &key, const std::string &color, const std::string &,
                         srchilite::StyleConstantsPtr constants) override
    {
        // A key defined twice keeps its first format and returns false for the repeat.
        if (formats.count(key))
            return false;
        QFont font = SystemFonts::monospaced(m_fontSize);
        if (constants) {
            for (srchilite::StyleConstant constant : *constants) {
                if (constant == srchilite::ISBOLD)
                    font.setWeight(QFont::Bold);
                else if (constant == srchilite::ISITALIC)
                    font.setItalic(true);
                else if (constant == srchilite::ISUNDERLINE)
                    font.setUnderline(true);
            }
        }
        QTextCharFormat format;
        // FontPropertiesAll makes the monospaced font, with its bold, italic and underline,
        // replace every font property.
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        if (const QColor foreground = styleColor(color); foreground.isValid())
            format.setForeground(foreground);
        formats[key] = format;
        return true;
    }

    srchilite::FormatterPtr formatter(const QTextCharFormat &format) const
    {
        return srchilite::FormatterPtr(new RunFormatter(format, m_sink));
    }

    std::map<std::string, QTextCharFormat> formats;

private:
    qreal m_fontSize;
    std::shared_ptr<AttributedString *> m_sink;
};

struct LanguageData
{
    // dataDir is declared first, so it is initialised before map reads it.
    std::string dataDir = srchilite::Settings::retrieveDataDir();
    srchilite::LangMap map{dataDir, "lang.map"};
    srchilite::LangDefManager definitions{new srchilite::RegexRuleFactory};
};

LanguageData &languageData()
{
    // Created on first use and shared by all highlighters.
    static LanguageData data;
    return data;
}

// The theme files live in the module's resources; source-highlight reads
// style files from disk, so they are copied out once per process.
QString themeFolder()
{
    static QTemporaryDir folder;
    // The copy runs once; if the folder is invalid or any copy fails, the result stays empty for
    // the rest of the process.
    static const bool copied = [] {
        if (!folder.isValid())
            return false;
        const QDir themes(QStringLiteral(":/Murrowvane/Ui/resources"));
        for (const QString &name : themes.entryList({QStringLiteral("*.style")}, QDir::Files)) {
            if (!QFile::copy(themes.filePath(name), folder.filePath(name)))
                return false;
        }
        return true;
    }();
    return copied ? folder.path() : QString();
}
} // namespace

const CodeHighlighter *CodeHighlighter::shared(const QString &theme, qreal fontSize)
{
    static std::map<std::pair<QString, int>, std::unique_ptr<CodeHighlighter>> highlighters;
    // Sizes are keyed to tenths: 13.04 and 13.0 both give 130 and share the highlighter built with
    // whichever size was asked for first.
    const std::pair key{theme, qRound(fontSize * 10)};
    auto found = highlighters.find(key);
    if (found == highlighters.end()) {
        std::unique_ptr<CodeHighlighter> highlighter(new CodeHighlighter(theme, fontSize));
        // A failed load is stored as null, so it is not retried and every later call for that key
        // returns null.
        if (!highlighter->load())
            highlighter.reset();
        found = highlighters.emplace(key, std::move(highlighter)).first;
    }
    return found->second.get();
}

CodeHighlighter::CodeHighlighter(const QString &theme, qreal fontSize)
    : m_theme(theme)
    , m_fontSize(fontSize)
    , m_sink(std::make_shared<AttributedString *>(nullptr))
{
}

CodeHighlighter::~CodeHighlighter() = default;

bool CodeHighlighter::load()
{
    const QString folder = themeFolder();
    const QString file = m_theme + QStringLiteral(".style");
    if (folder.isEmpty() || !QFile::exists(QDir(folder).filePath(file)))
        return false;
    RunFormatterFactory factory(m_fontSize, m_sink);
    std::string background;
    try {
        srchilite::parseStyles(folder.toStdString(), file.toStdString(), &factory, background);
    } catch (...) {
        return false;
    }
    m_background = styleColor(background);
    QTextCharFormat normal;
    // Without a "normal" style, the default format is plain monospaced text; it becomes the
    // manager's default formatter, and every style key also gets its own formatter.
    if (auto found = factory.formats.find("normal"); found != factory.formats.end())
        normal = found->second;
    else
        normal.setFont(SystemFonts::monospaced(m_fontSize), QTextCharFormat::FontPropertiesAll);
    m_formatters = std::make_unique<srchilite::FormatterManager>(factory.formatter(normal));
    for (const auto &[key, format] : factory.formats)
        m_formatters->addFormatter(key, factory.formatter(format));
    return true;
}

QString CodeHighlighter::languageFile(const QString &language)
{
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("c++"), QStringLiteral("cpp")},        {QStringLiteral("objective-c"), QStringLiteral("c")},
        {QStringLiteral("objc"), QStringLiteral("c")},         {QStringLiteral("ts"), QStringLiteral("javascript")},
        {QStringLiteral("typescript"), QStringLiteral("javascript")},
        {QStringLiteral("tsx"), QStringLiteral("javascript")}, {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("mjs"), QStringLiteral("javascript")}, {QStringLiteral("rust"), QStringLiteral("rs")},
        {QStringLiteral("shell"), QStringLiteral("sh")},       {QStringLiteral("zsh"), QStringLiteral("sh")},
        {QStringLiteral("console"), QStringLiteral("sh")},     {QStringLiteral("shellscript"), QStringLiteral("sh")},
        {QStringLiteral("python3"), QStringLiteral("python")}, {QStringLiteral("py3"), QStringLiteral("python")},
        {QStringLiteral("golang"), QStringLiteral("go")},      {QStringLiteral("c#"), QStringLiteral("csharp")},
        {QStringLiteral("make"), QStringLiteral("makefile")},  {QStringLiteral("toml"), QStringLiteral("ini")},
        {QStringLiteral("kt"), QStringLiteral("java")},        {QStringLiteral("kotlin"), QStringLiteral("java")},
    };
    QString name = language.trimmed().toLower();
    if (name.isEmpty())
        return {};
    // Aliases map common names onto names that lang.map knows, such as "ts" onto "javascript"; any
    // other name is looked up as given.
    name = aliases.value(name, name);
    LanguageData &data = languageData();
    try {
        const std::string file = data.map.getMappedFileName(name.toStdString());
        if (file.empty())
            return {};
        const QString path = QDir(QString::fromStdString(data.dataDir)).filePath(QString::fromStdString(file));
        // The mapped file must also exist in the data folder. A missing file or a thrown exception
        // yields an empty name, which means no colouring.
        return QFile::exists(path) ? QString::fromStdString(file) : QString();
    } catch (...) {
        return {};
    }
}

std::optional<AttributedString> CodeHighlighter::highlight(const QString &code, const QString &language) const
{
    const QString file = languageFile(language);
    if (file.isEmpty())
        return std::nullopt;
    // The U+001F separator keeps file and code apart within the single cache key.
    const QString key = file + QChar(0x1f) + code;
    if (auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
        return *cached;

    std::optional<AttributedString> coloured = colour(code, file);
    ++m_computed;
    // Eviction is first in, first out: a cache hit does not move its key, and failed results are
    // cached too.
    if (m_cacheOrder.size() >= cacheLimit)
        m_cache.remove(m_cacheOrder.takeFirst());
    m_cache.insert(key, coloured);
    m_cacheOrder.append(key);
    return coloured;
}

std::optional<AttributedString> CodeHighlighter::colour(const QString &code, const QString &file) const
{
    LanguageData &data = languageData();
    AttributedString text;
    // The sink points at text only inside this try and is reset on both exits, so no formatter
    // keeps a pointer to text after it is destroyed.
    try {
        srchilite::HighlightStatePtr state = data.definitions.getHighlightState(data.dataDir, file.toStdString());
        srchilite::SourceHighlighter highlighter(state);
        highlighter.setFormatterManager(m_formatters.get());
        highlighter.setOptimize(true);
        *m_sink = &text;
        const QTextCharFormat lineEnd = [&] {
            QTextCharFormat format;
            format.setFont(SystemFonts::monospaced(m_fontSize), QTextCharFormat::FontPropertiesAll);
            return format;
        }();
        // Lines are highlighted one by one and joined by uncoloured newlines: "a\n" splits into
        // "a" and "", with one newline between them.
        const QStringList lines = code.split(QLatin1Char('\n'));
        for (qsizetype index = 0; index < lines.size(); ++index) {
            highlighter.highlightParagraph(lines[index].toStdString());
            if (index + 1 < lines.size())
                text.append(QStringLiteral("\n"), lineEnd);
        }
        *m_sink = nullptr;
    } catch (...) {
        *m_sink = nullptr;
        return std::nullopt;
    }
    // Output that does not reproduce the code exactly counts as a failure, so highlightCodeBlock
    // falls back to plain text.
    if (text.string() != code)
        return std::nullopt;
    return text;
}

void CodeHighlighter::clearCache() const
{
    // The key list and the map are cleared together, so eviction stays in step with the cache.
    m_cache.clear();
    m_cacheOrder.clear();
}

AttributedString CodeHighlighter::highlightCodeBlock(const QString &code, const QString &language,
                                                    const CodeHighlighter *highlighter, qreal fontSize)
{
    if (highlighter) {
        if (std::optional<AttributedString> coloured = highlighter->highlight(code, language))
            return *coloured;
    }
    // Without a highlighter, or when colouring fails, the code becomes a single monospaced run at
    // fontSize.
    QTextCharFormat plain;
    plain.setFont(SystemFonts::monospaced(fontSize), QTextCharFormat::FontPropertiesAll);
    return AttributedString(code, plain);
}
