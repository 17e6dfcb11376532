/*
 * Builds each companion reply from fixed rules, with no model. It lower-cases and splits the
 * message into words, hashes the lower-cased text, and pulls out keywords; the first keyword
 * becomes the subject. A chain of checks in fixed priority then picks one kind of answer, which
 * may include a Markdown code block, table or list. Persona and context settings then trim, extend
 * and decorate the sentences, and everything is joined into paragraphs. Every variant is chosen by
 * that hash, so a repeated message in the same context always gets the same reply; `chunks` later
 * cuts the finished text into pieces for streaming.
 */
#include "ReplyEngine.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {
// FNV-1a: a stable choice among variants (qHash is seeded per process).
quint32 stableHash(const QString &text)
{
    quint32 hash = 2166136261u;
    // Each UTF-16 unit is XORed in and then multiplied, so the result depends on the order of the
    // characters. The arithmetic wraps modulo 2^32.
    for (const QChar character : text) {
        hash ^= character.unicode();
        hash *= 16777619u;
    }
    return hash;
}

// Tokenises a message once so the branch checks can share the work: `list` keeps order and repeats
// for keyword extraction, and `set` gives whole-word lookups.
struct Words
{
    QString lower;
    QStringList list; // lower-case words, in order
    QSet<QString> set;

    explicit Words(const QString &message)
        : lower(message.toLower())
    {
        // Letters, digits, '+', '#' and apostrophes stay inside words, so "c++", "c#" and "don't"
        // each survive as one word.
        static const QRegularExpression separator(QStringLiteral("[^\\p{L}\\p{N}+#']+"));
        list = lower.split(separator, Qt::SkipEmptyParts);
        set = QSet<QString>(list.begin(), list.end());
    }

    // Entries containing a space are matched as substrings of the lower-cased message, for example
    // "bad day". Single words must match a whole word, so "hi" does not match inside "this".
    bool any(std::initializer_list<const char *> words) const
    {
        for (const char *word : words) {
            const QString text = QString::fromUtf8(word);
            if (text.contains(QLatin1Char(' ')) ? lower.contains(text) : set.contains(text))
                return true;
        }
        return false;
    }
};

// These words never become the subject. Many of them are the same words that trigger the code,
// table and list branches, so a request like "compare tennis and golf" takes "tennis" as its
// subject instead of "compare".
const QSet<QString> &stopWords()
{
    static const QSet<QString> words{
        QStringLiteral("about"),  QStringLiteral("after"),   QStringLiteral("again"),  QStringLiteral("also"),
        QStringLiteral("because"), QStringLiteral("been"),   QStringLiteral("before"), QStringLiteral("being"),
        QStringLiteral("between"), QStringLiteral("both"),   QStringLiteral("could"),  QStringLiteral("does"),
        QStringLiteral("doing"),  QStringLiteral("each"),    QStringLiteral("from"),   QStringLiteral("have"),
        QStringLiteral("having"), QStringLiteral("hello"),   QStringLiteral("here"),   QStringLiteral("into"),
        QStringLiteral("just"),   QStringLiteral("know"),    QStringLiteral("like"),   QStringLiteral("make"),
        QStringLiteral("more"),   QStringLiteral("most"),    QStringLiteral("much"),   QStringLiteral("need"),
        QStringLiteral("only"),   QStringLiteral("other"),   QStringLiteral("please"), QStringLiteral("really"),
        QStringLiteral("should"), QStringLiteral("show"),    QStringLiteral("some"),   QStringLiteral("something"),
        QStringLiteral("such"),   QStringLiteral("tell"),    QStringLiteral("than"),   QStringLiteral("thank"),
        QStringLiteral("thanks"), QStringLiteral("that"),    QStringLiteral("their"),  QStringLiteral("them"),
        QStringLiteral("then"),   QStringLiteral("there"),   QStringLiteral("these"),  QStringLiteral("they"),
        QStringLiteral("thing"),  QStringLiteral("things"),  QStringLiteral("think"),  QStringLiteral("this"),
        QStringLiteral("those"),  QStringLiteral("very"),    QStringLiteral("want"),   QStringLiteral("what"),
        QStringLiteral("when"),   QStringLiteral("where"),   QStringLiteral("which"),  QStringLiteral("while"),
        QStringLiteral("with"),   QStringLiteral("would"),   QStringLiteral("write"),  QStringLiteral("your"),
        QStringLiteral("you're"), QStringLiteral("today"),   QStringLiteral("give"),   QStringLiteral("table"),
        QStringLiteral("list"),   QStringLiteral("code"),    QStringLiteral("compare"), QStringLiteral("ideas"),
        QStringLiteral("steps"),  QStringLiteral("tips"),    QStringLiteral("ways"),   QStringLiteral("function"),
        QStringLiteral("script"), QStringLiteral("program"), QStringLiteral("example"), QStringLiteral("i'm"),
        QStringLiteral("it's"),   QStringLiteral("don't"),   QStringLiteral("can't"),  QStringLiteral("feel"),
        QStringLiteral("feeling"), QStringLiteral("quick"),  QStringLiteral("versus"), QStringLiteral("snippet"),
    };
    return words;
}

// Keeps message order and drops words shorter than four characters, stop words, repeats and words
// starting with a digit. For example, "Compare tennis and squash, tennis first" gives ["tennis",
// "squash"].
QStringList keywords(const Words &words)
{
    QStringList found;
    for (const QString &word : words.list) {
        if (word.size() < 4 || stopWords().contains(word) || found.contains(word) || word.front().isDigit())
            continue;
        found.append(word);
    }
    return found;
}

// Picks the variant at index hash modulo the count. Every caller passes at least one variant,
// because an empty list would mean dividing by zero.
QString pick(const QStringList &variants, quint32 hash)
{
    return variants.at(int(hash % quint32(variants.size())));
}

// Upper-cases only the first UTF-16 unit and leaves the rest unchanged.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// --- the structured parts ------------------------------------------------

struct CodeSample
{
    QString fence; // language name after the backticks
    QString label; // how the reply names it
    QString body;
};

// Chooses a task and a language on their own, then looks up the matching snippet. If no task word
// is found, the greeting snippet is used; if no language alias is found, the language is Python.
CodeSample codeSample(const Words &words)
{
    // The enumerator order 0, 1, 2 must match the order of the three snippets in every `bodies`
    // entry, because the enum is used as the array index.
    enum class Task { Fibonacci, Factorial, Greeting } task = Task::Greeting;
    if (words.any({"fibonacci", "fib"}))
        task = Task::Fibonacci;
    else if (words.any({"factorial"}))
        task = Task::Factorial;

    QString language = QStringLiteral("python");
    static const QList<QPair<QString, QString>> aliases{
        {QStringLiteral("python"), QStringLiteral("python")},   {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("javascript"), QStringLiteral("javascript")}, {QStringLiteral("js"), QStringLiteral("javascript")},
        {QStringLiteral("node"), QStringLiteral("javascript")}, {QStringLiteral("c++"), QStringLiteral("cpp")},
        {QStringLiteral("cpp"), QStringLiteral("cpp")},         {QStringLiteral("rust"), QStringLiteral("rust")},
        {QStringLiteral("swift"), QStringLiteral("swift")},     {QStringLiteral("bash"), QStringLiteral("bash")},
        {QStringLiteral("shell"), QStringLiteral("bash")},
    };
    // The first alias in this table's order wins, not the first one in the message. "js or python"
    // gives Python, because "python" comes earlier in the table.
    for (const auto &[alias, name] : aliases) {
        if (words.set.contains(alias)) {
            language = name;
            break;
        }
    }

    static const QHash<QString, QString> labels{
        {QStringLiteral("python"), QStringLiteral("Python")}, {QStringLiteral("javascript"), QStringLiteral("JavaScript")},
        {QStringLiteral("cpp"), QStringLiteral("C++")},       {QStringLiteral("rust"), QStringLiteral("Rust")},
        {QStringLiteral("swift"), QStringLiteral("Swift")},   {QStringLiteral("bash"), QStringLiteral("shell")},
    };
    // [language][task]
    static const QHash<QString, std::array<const char *, 3>> bodies{
        {QStringLiteral("python"),
         {"def fibonacci(n):\n    a, b = 0, 1\n    for _ in range(n):\n        a, b = b, a + b\n    return a\n\n"
          "print([fibonacci(i) for i in range(10)])",
          "def factorial(n):\n    result = 1\n    for i in range(2, n + 1):\n        result *= i\n    return result\n\n"
          "print(factorial(5))  # 120",
          "def greet(name):\n    return f\"Hello, {name}!\"\n\nprint(greet(\"friend\"))"}},
        {QStringLiteral("javascript"),
         {"function fibonacci(n) {\n  let [a, b] = [0, 1];\n  for (let i = 0; i < n; i++) [a, b] = [b, a + b];\n"
          "  return a;\n}\n\nconsole.log([...Array(10).keys()].map(fibonacci));",
          "function factorial(n) {\n  let result = 1;\n  for (let i = 2; i <= n; i++) result *= i;\n  return result;\n}\n\n"
          "console.log(factorial(5)); // 120",
          "const greet = (name) => `Hello, ${name}!`;\n\nconsole.log(greet(\"friend\"));"}},
        {QStringLiteral("cpp"),
         {"#include <iostream>\n\nunsigned long long fibonacci(int n) {\n    unsigned long long a = 0, b = 1;\n"
          "    for (int i = 0; i < n; ++i) { auto next = a + b; a = b; b = next; }\n    return a;\n}\n\n"
          "int main() {\n    for (int i = 0; i < 10; ++i) std::cout << fibonacci(i) << ' ';\n}",
          "#include <iostream>\n\nunsigned long long factorial(int n) {\n    unsigned long long result = 1;\n"
          "    for (int i = 2; i <= n; ++i) result *= i;\n    return result;\n}\n\n"
          "int main() { std::cout << factorial(5) << '\\n'; } // 120",
          "#include <iostream>\n#include <string>\n\nstd::string greet(const std::string &name) {\n"
          "    return \"Hello, \" + name + \"!\";\n}\n\nint main() { std::cout << greet(\"friend\") << '\\n'; }"}},
        {QStringLiteral("rust"),
         {"fn fibonacci(n: u32) -> u64 {\n    let (mut a, mut b) = (0u64, 1u64);\n    for _ in 0..n {\n"
          "        (a, b) = (b, a + b);\n    }\n    a\n}\n\nfn main() {\n"
          "    let first: Vec<u64> = (0..10).map(fibonacci).collect();\n    println!(\"{:?}\", first);\n}",
          "fn factorial(n: u64) -> u64 {\n    (2..=n).product()\n}\n\nfn main() {\n    println!(\"{}\", factorial(5)); // 120\n}",
          "fn greet(name: &str) -> String {\n    format!(\"Hello, {name}!\")\n}\n\nfn main() {\n"
          "    println!(\"{}\", greet(\"friend\"));\n}"}},
        {QStringLiteral("swift"),
         {"func fibonacci(_ n: Int) -> Int {\n    var (a, b) = (0, 1)\n    for _ in 0..<n { (a, b) = (b, a + b) }\n"
          "    return a\n}\n\nprint((0..<10).map(fibonacci))",
          "func factorial(_ n: Int) -> Int {\n    (1...max(n, 1)).reduce(1, *)\n}\n\nprint(factorial(5)) // 120",
          "func greet(_ name: String) -> String {\n    \"Hello, \\(name)!\"\n}\n\nprint(greet(\"friend\"))"}},
        {QStringLiteral("bash"),
         {"fibonacci() {\n  local a=0 b=1\n  for ((i = 0; i < $1; i++)); do\n    local next=$((a + b)); a=$b; b=$next\n"
          "  done\n  echo \"$a\"\n}\n\nfor i in $(seq 0 9); do fibonacci \"$i\"; done",
          "factorial() {\n  local result=1\n  for ((i = 2; i <= $1; i++)); do result=$((result * i)); done\n"
          "  echo \"$result\"\n}\n\nfactorial 5  # 120",
          "greet() {\n  echo \"Hello, $1!\"\n}\n\ngreet friend"}},
    };
    // Worked example: "fibonacci in rust" gives task Fibonacci (0) and language "rust", so the
    // result has fence "rust", label "Rust" and the first Rust snippet.
    return {language, labels.value(language), QString::fromUtf8(bodies.value(language)[int(task)])};
}

// Builds a three-column Markdown table with one row per subject. The pros and cons are taken from
// fixed lists, offset by the hash.
QString table(const QStringList &subjects, quint32 hash)
{
    static const QStringList pros{QStringLiteral("Easy to start with"), QStringLiteral("Flexible"),
                                  QStringLiteral("Lots of help around"), QStringLiteral("Quick results"),
                                  QStringLiteral("Fun to explore")};
    static const QStringList cons{QStringLiteral("Takes practice"), QStringLiteral("Can get expensive"),
                                  QStringLiteral("Needs regular time"), QStringLiteral("Fewer people to ask"),
                                  QStringLiteral("Easy to overdo")};
    QString text = QStringLiteral("| Option | Good at | Watch out for |\n|---|---|---|\n");
    for (qsizetype i = 0; i < subjects.size(); ++i) {
        // Rows step through the lists from consecutive indices, so rows in one table never repeat
        // an entry. With hash 10, the pros indices are 0, 1, 2 and the cons indices are (10/7 + i)
        // % 5, which gives 1, 2, 3.
        text += QStringLiteral("| %1 | %2 | %3 |\n")
                    .arg(capitalised(subjects.at(i)), pros.at(int((hash + quint32(i)) % quint32(pros.size()))),
                         cons.at(int((hash / 7 + quint32(i)) % quint32(cons.size()))));
    }
    return text.trimmed();
}

// `count` must be at most five, the number of items. `reply` only passes 3, 4 or 5. Each item
// fills in the subject, and numbered lists use "1.", "2." and so on instead of "-".
QString list(const QString &subject, bool numbered, int count)
{
    const QStringList items{
        QStringLiteral("Start small: pick one part of %1 and try it today."),
        QStringLiteral("Give %1 ten minutes a day instead of one long session a week."),
        QStringLiteral("Write down what works for you with %1, and what doesn't."),
        QStringLiteral("Find someone who shares your interest in %1."),
        QStringLiteral("Look back after a week and notice how far you've come."),
    };
    QString text;
    for (int i = 0; i < count; ++i) {
        const QString marker = numbered ? QStringLiteral("%1.").arg(i + 1) : QStringLiteral("-");
        text += marker + QLatin1Char(' ') + items.at(i).arg(subject) + QLatin1Char('\n');
    }
    return text.trimmed();
}

// "happy" and any unknown hint both fall through to the smiling face.
QString emojiFor(const QString &emotion)
{
    if (emotion == QLatin1String("sad"))
        return QStringLiteral("💙");
    if (emotion == QLatin1String("thinking"))
        return QStringLiteral("🤔");
    if (emotion == QLatin1String("surprise"))
        return QStringLiteral("😮");
    return QStringLiteral("😊");
}
} // namespace

// The branches below are tried in order, and only the first match sets the main sentences and
// optional block. The persona and context adjustments after the chain apply to every branch.
Reply ReplyEngine::reply(const QString &message, const ReplyContext &context)
{
    const Words words(message);
    // The hash is taken from the lower-cased text, so messages that differ only in case get the
    // same variants.
    const quint32 hash = stableHash(words.lower);
    const QStringList found = keywords(words);
    const QString subject = found.isEmpty() ? QStringLiteral("that") : found.first();
    // With no persona, the defaults from `PersonaFields` apply: medium length and initiative, no
    // blocked topics and an emoji frequency of 0.5.
    const PersonaFields persona = context.persona.value_or(PersonaFields{});
    const bool formal = persona.addressingStyle == QLatin1String("you_formal");
    const QString name = context.userName ? QStringLiteral(", ") + *context.userName : QString();

    Reply reply;
    // The pattern runs on the original message, because `Words` would have split the name. "My
    // name is ANNA" yields "Anna": it is lower-cased first and then capitalised.
    static const QRegularExpression namePattern(
        QStringLiteral("\\b(?:my name is|call me|i am called|i'm called)\\s+([\\p{L}'-]{2,30})"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto match = namePattern.match(message); match.hasMatch())
        reply.learnedName = capitalised(match.captured(1).toLower());
    // These two flags and `learnedName` are reported to the caller whichever branch answers. A
    // hostile message that also gives a name still returns the name.
    reply.hostile = words.any({"stupid", "idiot", "dumb", "useless", "hate you", "shut up", "annoying"});
    reply.apology = words.any({"sorry", "apologize", "apologise", "my bad"});

    QString blocked;
    // Topics match as case-insensitive substrings of the message. When several topics match, the
    // last one in the persona's list is the one named.
    if (context.useTopicBlocking) {
        for (const QString &topic : persona.topicBlocked) {
            if (!topic.isEmpty() && words.lower.contains(topic.toLower()))
                blocked = topic;
        }
    }

    QStringList sentences; // before the block
    QString block;         // a Markdown list, table or code block
    QStringList after;     // after the block
    bool asksBack = false;

    if (!blocked.isEmpty()) {
        reply.emotionHint = QStringLiteral("thinking");
        sentences << QStringLiteral("I'd rather not get into %1; it's one of the topics we agreed to leave aside.")
                         .arg(blocked.toLower());
        after << QStringLiteral("Is there something else on your mind?");
        asksBack = true;
    } else if (reply.hostile) {
        reply.emotionHint = QStringLiteral("sad");
        sentences << QStringLiteral("Ouch, that stung a little.");
        after << QStringLiteral("I'm still here, though. What's really bothering you?");
        asksBack = true;
    } else if (words.any({"code", "function", "script", "program", "snippet", "implement", "algorithm"})) {
        reply.emotionHint = QStringLiteral("thinking");
        const CodeSample sample = codeSample(words);
        sentences << pick({QStringLiteral("Here's a small %1 example."), QStringLiteral("Sure, here it is in %1."),
                           QStringLiteral("This is how I'd write it in %1.")},
                          hash)
                         .arg(sample.label);
        block = QStringLiteral("```%1\n%2\n```").arg(sample.fence, sample.body);
        after << QStringLiteral("Want me to walk through it line by line?");
        asksBack = true;
    } else if (words.any({"table", "compare", "comparison", "versus", "vs"})) {
        reply.emotionHint = QStringLiteral("thinking");
        // Up to three keywords become rows. With fewer than two, the table compares the subject
        // (or "that") with "the alternative".
        QStringList subjects = found.mid(0, 3);
        if (subjects.size() < 2)
            subjects = QStringList{subject, QStringLiteral("the alternative")};
        sentences << QStringLiteral("Here's a quick comparison.");
        block = table(subjects, hash);
        after << QStringLiteral("Which one feels closer to what you need?");
        asksBack = true;
    } else if (words.any({"list", "steps", "ideas", "tips", "ways", "checklist", "bullet", "bullets", "plan"})) {
        reply.emotionHint = QStringLiteral("happy");
        const bool numbered = words.any({"steps", "plan", "checklist"});
        // The length setting picks the item count: short gives 3, long gives 5 and anything else
        // gives 4.
        const int count = persona.msgLength == QLatin1String("short") ? 3
                          : persona.msgLength == QLatin1String("long") ? 5
                                                                        : 4;
        sentences << QStringLiteral("Here are a few %1 about %2:")
                         .arg(numbered ? QStringLiteral("steps") : QStringLiteral("ideas"), subject);
        block = list(subject, numbered, count);
    } else if (reply.learnedName) {
        reply.emotionHint = QStringLiteral("happy");
        sentences << QStringLiteral("Nice to meet you, %1!").arg(*reply.learnedName)
                  << QStringLiteral("I'll remember that.");
    } else if (words.any({"sad", "tired", "lonely", "depressed", "upset", "exhausted", "stressed", "anxious",
                          "worried", "bad day", "cry", "crying"})) {
        reply.emotionHint = QStringLiteral("sad");
        sentences << pick({QStringLiteral("I'm sorry you're feeling this way%1."),
                           QStringLiteral("That sounds really hard%1.")},
                          hash)
                         .arg(name)
                  << QStringLiteral("You don't have to carry it alone; I'm here to listen.");
        after << QStringLiteral("Do you want to tell me what happened?");
        asksBack = true;
    } else if (reply.apology) {
        reply.emotionHint = QStringLiteral("happy");
        sentences << QStringLiteral("Apology accepted. Let's start fresh.");
    } else if (words.any({"wow", "amazing", "incredible", "unbelievable", "guess what", "no way", "awesome"})) {
        reply.emotionHint = QStringLiteral("surprise");
        sentences << pick({QStringLiteral("Wow, really?"), QStringLiteral("No way!"), QStringLiteral("That's amazing!")},
                          hash)
                  << QStringLiteral("Tell me everything about %1.").arg(subject);
        asksBack = true;
    } else if (!words.list.isEmpty()
               && (words.any({"hi", "hello", "hey", "hiya", "greetings", "good morning", "good evening", "привет"}))
               && words.list.size() <= 6) {
        reply.emotionHint = QStringLiteral("happy");
        sentences << (formal ? QStringLiteral("Good to see you%1.").arg(name)
                             : pick({QStringLiteral("Hi%1! It's good to see you."),
                                     QStringLiteral("Hey%1! I was hoping you'd stop by.")},
                                    hash)
                                   .arg(name));
        after << QStringLiteral("How is your day going?");
        asksBack = true;
    } else if (words.any({"thanks", "thank", "thx", "appreciate"})) {
        reply.emotionHint = QStringLiteral("happy");
        sentences << (formal ? QStringLiteral("You are most welcome.") : QStringLiteral("You're very welcome!"));
    } else if (message.trimmed().endsWith(QLatin1Char('?'))
               || words.any({"what", "why", "how", "when", "where", "who", "which"})) {
        reply.emotionHint = QStringLiteral("thinking");
        sentences << QStringLiteral("That's a good question about %1.").arg(subject)
                  << pick({QStringLiteral("I'd start by looking at what matters most to you in it."),
                           QStringLiteral("My honest take: it depends on what you want to get out of it."),
                           QStringLiteral("I think the simplest answer is usually the best place to begin.")},
                          hash);
    } else {
        reply.emotionHint = QStringLiteral("happy");
        sentences << pick({QStringLiteral("I like hearing about %1."), QStringLiteral("Tell me more about %1."),
                           QStringLiteral("%1 sounds interesting.")},
                          hash)
                         .arg(subject);
    }

    // Longer answers for personas that talk more; a little about itself when
    // it shares; warmth from the dynamic tone.
    if (persona.msgLength == QLatin1String("long") && reply.learnedName == std::nullopt) {
        // The interest is picked by the hash, so the same message always mentions the same
        // favourite.
        if (!persona.interests.isEmpty() && persona.selfDisclosure != QLatin1String("never"))
            after << QStringLiteral("It reminds me of %1, one of my favourite things.")
                         .arg(persona.interests.at(int(hash % quint32(persona.interests.size()))).toLower());
        after << QStringLiteral("Take your time; I'm not going anywhere.");
    }
    // A hostile message never gets this line, even at high warmth.
    if (context.warmth > 0.7 && !reply.hostile)
        after << QStringLiteral("I really enjoy talking with you.");
    // This line is prepended before the short-length trim below, so a short persona in conflict
    // keeps only this sentence.
    if (context.inConflict && !reply.apology && !reply.hostile)
        sentences.prepend(QStringLiteral("I'm still a bit hurt from earlier, but I'm listening."));
    // The trim keeps the first sentence and drops every closing sentence, including any question
    // back to the user. Any Markdown block stays.
    if (persona.msgLength == QLatin1String("short")) {
        sentences = sentences.mid(0, 1);
        after.clear();
    }
    // This runs after the trim, so even short personas with high initiative end with this
    // question.
    if (!asksBack && persona.initiative == QLatin1String("high"))
        after << QStringLiteral("What would you like to explore next?");

    // Emoji as often as the persona likes them.
    const QString emoji = emojiFor(reply.emotionHint);
    // The thresholds split the 0..1 frequency into three bands. Below 0.34 there is no emoji. From
    // 0.34 there is one at the end of the reply, or none when the reply ends in a block. At 0.67
    // or more, the first sentence also gets one, so the default of 0.5 gives one emoji and 0.8
    // gives two.
    if (persona.toneEmojiFreq >= 0.67 && !sentences.isEmpty())
        sentences.first() += QLatin1Char(' ') + emoji;
    if (persona.toneEmojiFreq >= 0.34) {
        if (!after.isEmpty())
            after.last() += QLatin1Char(' ') + emoji;
        else if (block.isEmpty() && !sentences.isEmpty())
            sentences.last() += QLatin1Char(' ') + emoji;
    }

    // Every branch adds at least one sentence, so the first paragraph is never empty. Paragraphs
    // are separated by a blank line so the Markdown block stands apart.
    QStringList paragraphs{sentences.join(QLatin1Char(' '))};
    if (!block.isEmpty())
        paragraphs << block;
    if (!after.isEmpty())
        paragraphs << after.join(QLatin1Char(' '));
    reply.text = paragraphs.join(QStringLiteral("\n\n"));
    return reply;
}

// Joining the pieces gives back the text exactly, because every character belongs to exactly one
// piece. Empty text gives one empty piece, so a reply always streams at least once.
QStringList ReplyEngine::chunks(const QString &text, int targetLength)
{
    // Each match is a run of non-space characters plus the white space after it, so breaks only
    // ever fall after white space.
    static const QRegularExpression token(QStringLiteral("\\S+\\s*"));
    QStringList pieces;
    QString current;
    // Leading white space belongs to the first piece.
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    current = text.left(start);
    auto it = token.globalMatch(text, start);
    while (it.hasNext()) {
        current += it.next().captured();
        // A piece is closed at the first token that brings it to the target or past it. With
        // target 10, "Hello there, friend" gives "Hello there, " (13 characters) and "friend". A
        // single word longer than the target becomes a piece on its own.
        if (current.size() >= targetLength) {
            pieces << current;
            current.clear();
        }
    }
    // Whatever is left is sent as a short final piece.
    if (!current.isEmpty() || pieces.isEmpty())
        pieces << current;
    return pieces;
}
