#pragma once

#include "Records.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the companion knows when it answers.
struct ReplyContext
{
    std::optional<PersonaFields> persona; // when the avatar has one and uses it
    bool useTopicBlocking = true;
    std::optional<QString> userName; // remembered
    double warmth = 0.5;             // dynamic tone, 0..1
    bool inConflict = false;
};

struct Reply
{
    QString text; // Markdown
    QString emotionHint; // "happy", "thinking", "surprise", "sad"
    bool hostile = false;  // the user's message was unkind
    bool apology = false;  // the user apologised
    std::optional<QString> learnedName; // "my name is ..."
};

// The scripted companion: no model, just rules. It answers in a few
// sentences that pick up the user's words, with a Markdown list, table or
// fenced code block when asked for one, shaped by the persona (length,
// initiative, emoji, formality, blocked topics), and names an emotion hint
// from the words. The same message in the same context always gets the same
// reply.
class ReplyEngine
{
public:
    static Reply reply(const QString &message, const ReplyContext &context);

    // Cuts a reply into the pieces that are streamed one after another,
    // about `targetLength` characters each, at white space.
    static QStringList chunks(const QString &text, int targetLength = 24);
};
