// Software mixing: every playing source is resampled by linear interpolation at its buffer's rate
// times its pitch, attenuated by distance, panned by its direction from the listener and summed
// into 16-bit stereo.
#include "ALInternal.h"

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Dot(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// With the default orientation, forward (0, 0, -1) crossed with up (0, 1, 0) gives (1, 0, 0), the
// listener's right.
void Cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Left and right gains of one source.
void SourceGains(const Context &context, const Source &source, const Buffer &buffer, float &left, float &right)
{
    float relative[3];
    for (int i = 0; i < 3; ++i)
        relative[i] = source.relative ? source.position[i] : source.position[i] - context.listenerPosition[i];
    const float distance = std::sqrt(Dot(relative, relative));
    float gain = source.gain * DistanceGain(context, source, distance);
    gain = Clamp(gain, source.minGain, source.maxGain) * context.listenerGain;
    // A non-finite or negative result, for example from NaN parameters, mutes the source instead
    // of corrupting the mix.
    if (!std::isfinite(gain) || gain < 0.0f)
        gain = 0.0f;

    // Stereo buffers play as they are; mono ones are panned with equal power.
    if (buffer.channels == 2 || distance <= 0.0f) {
        // 0.70710678 is cos 45°, the equal-power centre. A source exactly at the listener has no
        // direction and is centred.
        left = right = buffer.channels == 2 ? gain : gain * 0.70710678f;
        return;
    }
    float right3[3];
    Cross(context.listenerOrientation, context.listenerOrientation + 3, right3);
    const float length = std::sqrt(Dot(right3, right3));
    // The cosine of the angle between the source direction and the listener's right.
    float pan = length > 0.0f ? Dot(relative, right3) / (length * distance) : 0.0f;   // -1 left .. 1 right
    pan = Clamp(pan, -1.0f, 1.0f);
    // Maps -1..1 onto 0..π/2: a pan of 0 gives 0.707 on both sides, and a pan of 1 gives left 0
    // and right at full gain.
    const float angle = (pan + 1.0f) * 0.78539816f;
    left = gain * std::cos(angle);
    right = gain * std::sin(angle);
}

} // namespace

float DistanceGain(const Context &context, const Source &source, float distance)
{
    const float ref = source.referenceDistance, rolloff = source.rolloffFactor, maxDistance = source.maxDistance;
    float d = distance;
    switch (context.distanceModel) {
    case AL_INVERSE_DISTANCE_CLAMPED:
    case AL_LINEAR_DISTANCE_CLAMPED:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        // The clamped models return 1 when the maximum is below the reference; otherwise distance
        // is clamped into [ref, max].
        if (maxDistance < ref)
            return 1.0f;
        d = Clamp(d, ref, maxDistance);
        break;
    default:
        break;
    }
    switch (context.distanceModel) {
    case AL_INVERSE_DISTANCE:
    case AL_INVERSE_DISTANCE_CLAMPED: {
        const float denominator = ref + rolloff * (d - ref);
        // With ref 1, rolloff 1 and d 4 the gain is 1/4. A denominator at or below zero gives 1.
        return denominator > 0.0f ? ref / denominator : 1.0f;
    }
    case AL_LINEAR_DISTANCE:
    case AL_LINEAR_DISTANCE_CLAMPED: {
        if (maxDistance <= ref)
            return 1.0f;
        d = std::min(d, maxDistance);
        // With ref 1, max 11, rolloff 1 and d 6 the gain is 1 - 5/10 = 0.5; it never drops below
        // 0.
        return std::max(0.0f, 1.0f - rolloff * (d - ref) / (maxDistance - ref));
    }
    case AL_EXPONENT_DISTANCE:
    case AL_EXPONENT_DISTANCE_CLAMPED:
        // With ref 1, rolloff 2 and d 4 the gain is 4^-2 = 1/16.
        return d > 0.0f && ref > 0.0f ? std::pow(d / ref, -rolloff) : 1.0f;
    default:
        return 1.0f;
    }
}

void MixDevice(Device &device, int16_t *out, uint32_t frames)
{
    // Float accumulation lets several loud sources sum past the 16-bit range before the single
    // clamp at the end.
    std::vector<float> mix(static_cast<size_t>(frames) * 2, 0.0f);
    for (Context *context : device.contexts) {
        for (auto &entry : context->sources) {
            Source &source = entry.second;
            if (source.state != AL_PLAYING)
                continue;
            auto found = device.buffers.find(source.buffer);
            // A missing or empty buffer, or one with no rate, stops and rewinds the source instead
            // of reading samples.
            if (found == device.buffers.end() || found->second.frames == 0 || found->second.frequency <= 0) {
                source.state = AL_STOPPED;
                source.cursor = 0.0;
                continue;
            }
            const Buffer &buffer = found->second;
            float left, right;
            SourceGains(*context, source, buffer, left, right);
            const double pitch = source.pitch > 0.0f && std::isfinite(source.pitch) ? source.pitch : 1.0;
            // Frames of the buffer advanced per output frame: a buffer at half the mix rate with
            // pitch 1 steps 0.5.
            const double step = static_cast<double>(buffer.frequency) / KAVRO_AL_MIX_RATE * pitch;
            const uint32_t last = buffer.frames - 1;
            for (uint32_t f = 0; f < frames; ++f) {
                // A non-looping source stops, rewinds and leaves the rest of the block silent. A
                // looping one wraps with fmod, which keeps the fractional position.
                if (source.cursor >= buffer.frames) {
                    if (!source.looping) {
                        source.state = AL_STOPPED;
                        source.cursor = 0.0;
                        break;
                    }
                    source.cursor = std::fmod(source.cursor, static_cast<double>(buffer.frames));
                }
                const uint32_t i = static_cast<uint32_t>(source.cursor);
                const float t = static_cast<float>(source.cursor - i);
                // The frame to interpolate towards: a looping source blends its last frame into
                // frame 0, a non-looping one holds its last frame.
                const uint32_t j = i < last ? i + 1 : (source.looping ? 0 : last);
                if (buffer.channels == 2) {
                    const int16_t *a = &buffer.samples[i * 2], *b = &buffer.samples[j * 2];
                    // Stereo buffers get equal left and right gains from SourceGains, so the
                    // channels keep their balance.
                    mix[f * 2] += (a[0] + (b[0] - a[0]) * t) * left;
                    mix[f * 2 + 1] += (a[1] + (b[1] - a[1]) * t) * right;
                } else {
                    const float v = buffer.samples[i] + (buffer.samples[j] - buffer.samples[i]) * t;
                    mix[f * 2] += v * left;
                    mix[f * 2 + 1] += v * right;
                }
                source.cursor += step;
            }
        }
    }
    for (size_t k = 0; k < mix.size(); ++k)
        out[k] = static_cast<int16_t>(Clamp(mix[k], -32768.0f, 32767.0f));
}

} // namespace kal
