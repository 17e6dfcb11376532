#pragma once

#include <vector>

// A value over time through keys. Keys either ease (the curve comes to rest
// on them, for poses that hold) or flow (the curve passes through smoothly).
// A looping track wraps round, so its end runs into its start.
class Track
{
public:
    enum class Key { Ease, Flow };

    Track() = default;
    explicit Track(float value) { key(0.0f, value); }

    Track &key(float time, float value, Key kind = Key::Ease);
    Track &flow(float time, float value) { return key(time, value, Key::Flow); }
    Track &looping(float period);

    float at(float time) const;
    bool empty() const { return m_keys.empty(); }

private:
    struct Point
    {
        float time, value;
        Key kind;
    };
    float slope(std::size_t index) const;

    std::vector<Point> m_keys;
    float m_period = 0.0f;
};
