#pragma once

#include "StageFixtures.h"

#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "stage/FacialAnimationManager.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

// A face on a scene built in code, with an emotion catalogue of the test's
// own, and time driven by hand (no scene animations: the face runs on its
// timers alone).
class FaceTest : public ::testing::Test
{
protected:
    void makeFace(const QJsonObject &emotions, const QJsonArray &order = {})
    {
        QJsonObject catalogue{{"emotions", emotions}};
        if (!order.isEmpty())
            catalogue.insert("order", order);
        resources.writeEmotions(catalogue);
        face = std::make_unique<FacialAnimationManager>(scene->rootNode());
        face->setup();
        face->setOnFaceStateChanged([this](bool shown) { faceStates.append(shown); });
    }

    float weight(const QString &name) const { return face->blendShapeWeight(name); }
    // Advances the clock by `seconds` in steps of one sixtieth, as the fades tick.
    void run(double seconds) { driver.timers.advance(seconds); }

    static QJsonObject staticEmotion(const QJsonObject &shapes, const QStringList &tags = {})
    {
        QJsonObject entry{{"displayName", "Emotion"}, {"icon", "star"}, {"blendShapes", shapes}};
        if (!tags.isEmpty())
            entry.insert("tags", QJsonArray::fromStringList(tags));
        return entry;
    }

    static QJsonObject animatedEmotion(const QString &mode, const QJsonArray &steps, double duration, int repeat,
                                       const QJsonObject &extra = {})
    {
        QJsonObject entry{{"displayName", "Animated"}, {"icon", "star"},          {"isAnimated", true},
                          {"animationSteps", steps},   {"animationDuration", duration}, {"animationRepeatCount", repeat}};
        if (!mode.isEmpty())
            entry.insert("animationMode", mode);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            entry.insert(it.key(), it.value());
        return entry;
    }

    TestResources resources;
    StageDriver driver;
    std::shared_ptr<Scene> scene = makeAvatarScene();
    std::unique_ptr<FacialAnimationManager> face;
    QList<bool> faceStates;
};
