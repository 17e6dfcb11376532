#pragma once

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cmath>

// How every preview sees the avatar: orthographic, level, half way between
// its front and its left side. Seen straight from the front, hands brought
// together in front of the body (a clap) and a bow would hardly change the
// outline; from the side, arms spread would not.
// x grows to the picture's right, y upwards (metres).
struct PreviewView
{
    static constexpr float yawDegrees = 45.0f;

    static glm::vec2 project(const glm::vec3 &world)
    {
        static const float yaw = yawDegrees * 3.14159265f / 180.0f;
        static const glm::vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
        return {glm::dot(world, right), world.y};
    }
};
