#pragma once

#include <QObject>
#include <QPointer>
#include <QStringView>
#include <QVariantMap>

#include <functional>

// The names of the process-wide events, spelled as every poster and observer
// expects them.
namespace BusEvents {
inline constexpr QStringView AuthStateChanged = u"authStateChanged";
inline constexpr QStringView UserUnauthorized = u"userUnauthorized";
inline constexpr QStringView RenderQualityChanged = u"RenderQualityChanged"; // "quality"
inline constexpr QStringView SpeechRateChanged = u"SpeechRateChanged";       // "rate"
inline constexpr QStringView LanguageChanged = u"LanguageChanged";           // "language"
inline constexpr QStringView FacialAnimationManagerReady = u"FacialAnimationManagerReady"; // object
inline constexpr QStringView StartRandomIdleAnimations = u"StartRandomIdleAnimations";
inline constexpr QStringView OpenAnimationsWindow = u"OpenAnimationsWindow";
inline constexpr QStringView ResignTextFieldFocus = u"ResignTextFieldFocus";
inline constexpr QStringView LoadInitialMessagesIfNeeded = u"LoadInitialMessagesIfNeeded";
inline constexpr QStringView TopicDeleted = u"TopicDeleted"; // "topicId"
} // namespace BusEvents

struct BusEvent
{
    QString name;
    QPointer<QObject> object;
    QVariantMap userInfo;
};

// The process-wide bus of named events. Events may be posted from any
// thread; observers always run on the main thread: synchronously when the
// event is posted there, queued otherwise.
class EventBus : public QObject
{
    Q_OBJECT

public:
    static EventBus &shared();

    void post(QStringView name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    // Calls handler for each event called name until context is destroyed or
    // the returned connection is disconnected.
    QMetaObject::Connection observe(QStringView name, const QObject *context,
                                    std::function<void(const BusEvent &)> handler);

Q_SIGNALS:
    void posted(const BusEvent &event);

private:
    explicit EventBus(QObject *parent = nullptr);
};
