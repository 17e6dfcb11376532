/*
 * Checks that JSON decoding failures surface as the calling client's own error type, with the
 * decodingError case, a description prefixed by its factory, no status code and no server message,
 * while any other exception passes through unchanged.
 */
#include "platform/ClientError.h"

#include <gtest/gtest.h>

namespace {
enum class SampleErrorKind { decodingError, refused };

// A minimal client error whose only factory puts "Unreadable: " before the decoder's message; the
// expected descriptions below rely on that prefix.
class SampleError : public ClientErrorOf<SampleErrorKind>
{
public:
    static SampleError decodingError(const QString &underlying)
    {
        return SampleError(Kind::decodingError, QStringLiteral("Unreadable: ") + underlying);
    }

private:
    using ClientErrorOf::ClientErrorOf;
};
} // namespace

TEST(ClientErrorTest, DecodersFailWithTheClientsOwnCase)
{
    const auto id = [](const JsonReader &json) { return json.string(u"id"); };
    EXPECT_EQ(decodedJsonAs<SampleError>(QByteArray(R"({"id":"a1"})"), id), QStringLiteral("a1"));

    struct Case
    {
        QByteArray reply;
        QString description;
    };
    const Case cases[] = {
        {R"({"name":"a1"})", QStringLiteral("Unreadable: Missing key \"id\"")},
        {R"({"id":7})", QStringLiteral("Unreadable: Expected a string for key \"id\"")},
        {R"(["a1"])", QStringLiteral("Unreadable: Expected a JSON object")},
    };
    for (const Case &c : cases) {
        try {
            decodedJsonAs<SampleError>(c.reply, id);
            // Reached only if decoding succeeds; the reply is printed to name the failing case.
            ADD_FAILURE() << c.reply.constData();
        } catch (const SampleError &error) {
            EXPECT_EQ(error.kind(), SampleErrorKind::decodingError);
            EXPECT_EQ(error.description(), c.description);
            EXPECT_EQ(error.statusCode(), 0);
            EXPECT_FALSE(error.serverMessage());
        }
    }

    // Anything else the decoder throws passes through as it is.
    const auto cancelled = [](const QByteArray &) -> int { throw CancellationError(); };
    EXPECT_THROW(decodedAs<SampleError>(QByteArray("{}"), cancelled), CancellationError);
}
