/*
 * Pins the reply engine's observable behaviour. Emotion hints and phrasing are chosen from the
 * message words, and flags report hostility, an apology and a learned name. Persona and context
 * settings change a reply's content and length. Chunking splits a reply into pieces that rejoin
 * exactly.
 */
#include "server/ReplyEngine.h"

#include <gtest/gtest.h>

TEST(ReplyEngineTest, EmotionAndShapeFollowTheWords)
{
    struct Case
    {
        const char *message;
        const char *emotion;
        const char *contains;
    };
    // Each row pairs a message with the expected emotion hint and a substring the text must
    // contain. The empty substring is contained in any string, so the surprise row checks only the
    // emotion.
    const Case cases[] = {
        {"Hello!", "happy", "good to see you"},
        {"I feel so lonely today", "sad", "here to listen"},
        {"Wow, guess what happened", "surprise", ""},
        {"Why is the sky blue?", "thinking", "good question"},
        {"Give me some ideas for painting", "happy", "\n- "},
        {"What are the steps to learn chess", "happy", "\n1. "},
        {"Can you compare tennis and squash in a table", "thinking", "| Option | Good at | Watch out for |\n|---|---|---|"},
        {"Write a rust function for factorial", "thinking", "```rust\nfn factorial"},
        {"Show me some C++ code", "thinking", "```cpp\n"},
        {"You are stupid", "sad", "stung"},
        {"My name is robin", "happy", "Nice to meet you, Robin!"},
        {"Thanks a lot", "happy", "welcome"},
    };
    for (const Case &item : cases) {
        const Reply reply = ReplyEngine::reply(QString::fromUtf8(item.message), {});
        EXPECT_EQ(reply.emotionHint, QLatin1String(item.emotion)) << item.message;
        EXPECT_TRUE(reply.text.contains(QString::fromUtf8(item.contains))) << item.message << "\n" << reply.text.toStdString();
        // A second call with the same input must give the same text, so the engine cannot draw on
        // randomness or time.
        EXPECT_EQ(ReplyEngine::reply(QString::fromUtf8(item.message), {}).text, reply.text) << "not deterministic";
    }
    EXPECT_TRUE(ReplyEngine::reply(QStringLiteral("You are stupid"), {}).hostile);
    EXPECT_TRUE(ReplyEngine::reply(QStringLiteral("Sorry, my bad"), {}).apology);
    // The learned name is capitalised from the lower-case input.
    EXPECT_EQ(ReplyEngine::reply(QStringLiteral("call me alex"), {}).learnedName, QStringLiteral("Alex"));
}

TEST(ReplyEngineTest, PersonaAndMemoryShapeTheAnswer)
{
    PersonaFields persona;
    persona.topicBlocked = {QStringLiteral("Politics")};
    persona.msgLength = QStringLiteral("long");
    persona.interests = {QStringLiteral("Astronomy")};
    persona.toneEmojiFreq = 0.9;
    ReplyContext context;
    context.persona = persona;
    context.userName = QStringLiteral("Robin");

    const Reply blocked = ReplyEngine::reply(QStringLiteral("What do you think about politics?"), context);
    EXPECT_TRUE(blocked.text.contains(QStringLiteral("rather not get into politics")));
    // With blocking switched off, the same question gets no refusal, so the block depends on this
    // flag and not only on the persona's list.
    context.useTopicBlocking = false;
    EXPECT_FALSE(ReplyEngine::reply(QStringLiteral("What do you think about politics?"), context).text.contains(QStringLiteral("rather not")));

    const Reply greeting = ReplyEngine::reply(QStringLiteral("Hi"), context);
    EXPECT_TRUE(greeting.text.contains(QStringLiteral("Robin")));
    EXPECT_TRUE(greeting.text.contains(QStringLiteral("astronomy")));
    // Long length and an emoji frequency of 0.9 give a greeting that uses the user's name,
    // mentions an interest in lower case and carries at least two emojis.
    EXPECT_GE(greeting.text.count(QStringLiteral("😊")), 2);

    persona.msgLength = QStringLiteral("short");
    persona.toneEmojiFreq = 0.1;
    context.persona = persona;
    // Short length with frequency 0.1 drops the interest and every emoji, and the text must come
    // out shorter than the long greeting.
    const Reply brief = ReplyEngine::reply(QStringLiteral("Hi"), context);
    EXPECT_FALSE(brief.text.contains(QStringLiteral("astronomy")));
    EXPECT_FALSE(brief.text.contains(QStringLiteral("😊")));
    EXPECT_LT(brief.text.size(), greeting.text.size());
}

TEST(ReplyEngineTest, ChunksRebuildTheTextAtWordBoundaries)
{
    const QString text = QStringLiteral("Here are a few ideas:\n\n- Start small today.\n- Keep going.\n\n```python\nprint(1)\n```");
    // With a width of 12 the text splits into more than three pieces. Joined back they equal the
    // input exactly, and each piece except the last ends in whitespace, so no word is cut.
    const QStringList pieces = ReplyEngine::chunks(text, 12);
    ASSERT_GT(pieces.size(), 3);
    EXPECT_EQ(pieces.join(QString()), text);
    for (const QString &piece : pieces.mid(0, pieces.size() - 1))
        EXPECT_TRUE(piece.back().isSpace()) << piece.toStdString();
    EXPECT_EQ(ReplyEngine::chunks(QStringLiteral("Hi"), 24), QStringList{QStringLiteral("Hi")});
}
