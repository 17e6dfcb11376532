#pragma once

#include <memory>

class Scene;

// What a preview shows when a model cannot be read: one red sphere of radius
// 0.15, without lights, camera or "Armature".
std::shared_ptr<Scene> createPlaceholderScene();
