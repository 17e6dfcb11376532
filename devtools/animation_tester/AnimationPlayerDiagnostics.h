/*
 * Declares a value type that QML reads through read-only gadget properties. The optional times are
 * exposed as QVariant, so an unset one arrives as null. The id is exposed as text, because QML
 * reads it through idText.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

class AnimationPlayer;

// One animation player on the Armature as the tester's Diagnostics list it,
// read at one moment; a new id at every read.
struct AnimationPlayerDiagnostics
{
    // Q_GADGET gives QML property access without QObject, so records travel by value inside
    // QVariant lists.
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(double speed MEMBER speed CONSTANT)
    Q_PROPERTY(double duration MEMBER duration CONSTANT)
    Q_PROPERTY(double repeatCount MEMBER repeatCount CONSTANT)
    // null when unset
    Q_PROPERTY(QVariant beginTime READ beginTimeValue CONSTANT)
    Q_PROPERTY(QVariant timeOffset READ timeOffsetValue CONSTANT)
    Q_PROPERTY(double blendInDuration MEMBER blendInDuration CONSTANT)
    Q_PROPERTY(double blendOutDuration MEMBER blendOutDuration CONSTANT)
    Q_PROPERTY(bool usesSceneTimeBase MEMBER usesSceneTimeBase CONSTANT)
    Q_PROPERTY(bool isRemovedOnCompletion MEMBER isRemovedOnCompletion CONSTANT)

public:
    QUuid id;
    QString key;
    double speed = 1.0;
    double duration = 0.0;
    double repeatCount = 0.0;
    std::optional<double> beginTime;
    std::optional<double> timeOffset;
    double blendInDuration = 0.0;
    double blendOutDuration = 0.0;
    bool usesSceneTimeBase = false;
    bool isRemovedOnCompletion = false;

    static AnimationPlayerDiagnostics read(const QString &key, const AnimationPlayer &player);

    // Text without the surrounding braces of QUuid's default format.
    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    // An empty QVariant when unset; timeOffsetValue below follows the same rule.
    QVariant beginTimeValue() const { return beginTime ? QVariant(*beginTime) : QVariant(); }
    QVariant timeOffsetValue() const { return timeOffset ? QVariant(*timeOffset) : QVariant(); }
};

// Registers the type with QVariant, so that fromValue and value work for it.
Q_DECLARE_METATYPE(AnimationPlayerDiagnostics)
