/*
 * Builds the scene shown when a model cannot be read: one sphere node added under the root,
 * coloured through the sphere's first material.
 */
#include "PlaceholderScene.h"

#include "scene/Geometry.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"

#include <QColor>

std::shared_ptr<Scene> createPlaceholderScene()
{
    auto scene = Scene::make();
    auto sphere = Geometry::makeSphere(0.15f);
    sphere->firstMaterial()->setDiffuseColor(QColor(255, 59, 48)); // the system red
    auto node = SceneNode::make();
    node->setGeometry(std::move(sphere));
    scene->rootNode()->addChild(node);
    return scene;
}
