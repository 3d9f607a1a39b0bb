// The game's sound effects and music, synthesised.
#include "Sounds.h"

#include <cmath>

namespace content {

namespace {

// Sample rate in hertz, passed to every SynthesizeWave call in this file.
const uint32_t kRate = 11025;

// Fills a Voice field by field. noise and square default to zero, and fields such as attack and
// vibrato keep their defaults unless the caller sets them afterwards.
Voice Tone(double start, double length, double from, double to, double volume, double noise = 0, double square = 0)
{
    Voice v;
    v.start = start;
    v.length = length;
    v.freqFrom = from;
    v.freqTo = to;
    v.volume = volume;
    v.noise = noise;
    v.square = square;
    return v;
}

// Equal-tempered pitch from A4: Note(0) is 440 Hz, Note(12) 880 Hz, Note(-24) 110 Hz, Note(-17)
// about 164.8 Hz.
double Note(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

} // namespace

Bytes CreatureCry(uint32_t seed, double height, bool death)
{
    Random random(seed);
    // Pitch falls with the square root of height, which is clamped at 0.3 so very small heights
    // stay bounded. Height 1 gives 900 Hz and height 4 gives 450 Hz, before a random factor of 0.8
    // to 1.2.
    double base = 900 / std::sqrt(std::max(0.3, height)) * random.Range(0.8, 1.2);
    // A death cry lasts 0.9 s and slides down from 1.2 to 0.4 times base. An attack cry lasts 0.45
    // s and slides up from 0.9 to 1.3 times base.
    Voice cry = Tone(0, death ? 0.9 : 0.45, base * (death ? 1.2 : 0.9), base * (death ? 0.4 : 1.3), 0.7,
                     random.Range(0.2, 0.5), random.Range(0, 0.4));
    cry.vibrato = 0.05;
    Voice growl = Tone(0.02, death ? 0.8 : 0.4, base * 0.5, base * 0.35, 0.4, 0.6);
    return SynthesizeWave({cry, growl}, kRate, 8, seed);
}

Bytes PlayerSound(int index)
{
    switch (index) {
    case 0: return SynthesizeWave({Tone(0, 0.15, 120, 60, 0.8, 0.7)}, kRate, 8, 40);
    case 1: case 2: case 3:
        // The three cases differ only in start pitch and seed: index 1 starts at 370 Hz and index
        // 3 at 450 Hz, and all three fall to 250 Hz.
        return SynthesizeWave({Tone(0, 0.3, 330 + 40 * index, 250, 0.7, 0.3, 0.2)}, kRate, 8, 41 + index);
    case 4: case 5:
        return SynthesizeWave({Tone(0, 0.6, 300 + 30 * index, 160, 0.8, 0.35, 0.3)}, kRate, 8, 45 + index);
    case 6: return SynthesizeWave({Tone(0, 0.7, 500, 200, 0.8, 0.6, 0.3)}, kRate, 8, 47);
    case 7: case 8: return SynthesizeWave({Tone(0, 0.2, 260 + 30 * index, 340, 0.5, 0.4)}, kRate, 8, 48 + index);
    case 9: case 10: case 11: return SynthesizeWave({Tone(0, 0.35, 200 + 20 * index, 120, 0.5, 0.9)}, kRate, 8, 50 + index);
    case 12: return SynthesizeWave({Tone(0, 0.5, 400, 100, 0.8, 0.95)}, kRate, 8, 53);
    case 13: {
        Voice bubble = Tone(0, 2.0, 90, 90, 0.4, 0.8);
        bubble.attack = 0.3;
        return SynthesizeWave({bubble}, kRate, 8, 54);
    }
    case 14: return SynthesizeWave({Tone(0, 0.5, 250, 150, 0.6, 0.8)}, kRate, 8, 55);
    // Every index outside 0 to 14, negative ones included, lands here. The tone rises from 200 to
    // 500 Hz.
    default: return SynthesizeWave({Tone(0, 0.6, 200, 500, 0.6, 0.7)}, kRate, 8, 56);
    }
}

Bytes StrikeSound(int kind, bool impact)
{
    if (impact) {
        // Only kinds 6 and 8 count as large. Size 1 gives 0.8 s starting at 180 Hz; size 0.5 gives
        // 0.55 s starting at 360 Hz.
        double size = kind == 6 || kind == 8 ? 1.0 : 0.5;
        return SynthesizeWave({Tone(0, 0.3 + size * 0.5, 180 / size, 40, 0.9, 0.85)}, kRate, 8, 60 + kind);
    }
    // kind indexes this table directly, so it must be 0 to 8 when impact is false.
    const double pitch[9] = {700, 300, 200, 500, 350, 900, 150, 1200, 80};
    return SynthesizeWave({Tone(0, 0.25, pitch[kind], pitch[kind] * 0.6, 0.7, kind == 5 ? 0.9 : 0.5)}, kRate, 8,
                          70 + kind);
}

Bytes PickupSound(int category)
{
    // Categories 0 to 5 and 6 to 11 share roots, from Note(-3) up to Note(2). The voices step
    // through the root, 1.26 and 1.5 times the root, entering 80 ms apart.
    double root = Note(category % 6 - 3);
    std::vector<Voice> voices = {Tone(0, 0.12, root, root, 0.5, 0, 0.2), Tone(0.08, 0.12, root * 1.26, root * 1.26, 0.5),
                                 Tone(0.16, 0.25, root * 1.5, root * 1.5, 0.5)};
    if (category >= 6)
        voices.push_back(Tone(0.24, 0.4, root * 2, root * 2.02, 0.4));
    return SynthesizeWave(voices, kRate, 8, 80 + static_cast<uint32_t>(category));
}

Bytes LogoChime()
{
    std::vector<Voice> voices;
    const int notes[4] = {-12, -5, 0, 3};
    for (int i = 0; i < 4; ++i)
        voices.push_back(Tone(i * 0.18, 2.2 - i * 0.18, Note(notes[i]), Note(notes[i]), 0.3));
    return SynthesizeWave(voices, kRate, 8, 90);
}

Bytes MenuMusic()
{
    // 16 seconds: a drone on A and a slow melody in A minor, two bars of four beats at 60 bpm.
    std::vector<Voice> voices;
    Voice drone = Tone(0, 16, Note(-24), Note(-24), 0.25, 0, 0.1);
    drone.attack = 1.0;
    drone.vibrato = 0.003;
    voices.push_back(drone);
    Voice fifth = Tone(0, 16, Note(-17), Note(-17), 0.15);
    fifth.attack = 2.0;
    voices.push_back(fifth);
    const int melody[16] = {0, 3, 7, 5, 3, 2, 0, -2, 0, 3, 8, 7, 5, 3, 2, 0};
    for (int i = 0; i < 16; ++i) {
        // One melody note starts each second and lasts 1.4 s, so neighbouring notes overlap by 0.4
        // s. The offset of 12 drops the melody an octave, so 0 plays at 220 Hz.
        Voice note = Tone(i * 1.0, 1.4, Note(melody[i] - 12), Note(melody[i] - 12), 0.3, 0, 0.15);
        note.attack = 0.05;
        note.vibrato = 0.004;
        voices.push_back(note);
    }
    return SynthesizeWave(voices, kRate, 8, 91);
}

Bytes Ambience(int level)
{
    // Wind pitch climbs 15 Hz per level: level 0 slides from 60 to 70 Hz, and level 2 from 90 to
    // 100 Hz.
    Voice wind = Tone(0, 6, 60 + 15 * level, 70 + 15 * level, 0.25, 0.9);
    wind.attack = 1.5;
    return SynthesizeWave({wind}, kRate, 8, 100 + static_cast<uint32_t>(level));
}

} // namespace content
