// The level's frame: the view through the player's eyes, the first-person weapon, the sniper
// zoom, the crosshair, the full-screen overlays and the heads-up display's captions and bars.
#include "App.h"
#include "WorldLink.h"

#include <Common.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// Draws each level frame and keeps the heads-up display in step with the player. RenderLevelView
// sets the projection, including a sniper zoom that carries over between frames, and draws the
// world and the first-person weapon. It then switches to identity matrices and draws the 2D
// overlays in clip space, updates the top-line messages, captions and ammo bars, and shows or
// hides the level-end panel. PrepareHeadsUpDisplay has to run before this: it builds the overlay
// meshes for the screen size, fills the number-text table and resets the zoom, timers and cached
// caption values. PreDrawLevelView draws only the scene and restores both matrices afterwards.
int g_nSniperZoom = 0;
// Spans the longer screen side (see SetProjection). Zoom narrows it, and a time factor below 1
// widens it.
double g_dFieldOfView = 90;
// Ammo capacity per weapon index, used as the divisor for each bar's fill. Index 0 is never
// divided by, because the bar loop starts at 1.
int g_nMaxAmmo[8] = {0, 200, 100, 50, 400, 50, 200, 10};
// While this is set and the player is alive, RenderLevelView returns true. It is cleared here only
// when the player is dead.
int g_nSaveRequest = SAVE_NONE;

namespace {

// Numbers outside this range are clamped, so 500 reads "400". Eight characters hold "-400" and its
// terminator.
constexpr int NUMBER_MIN = -400, NUMBER_MAX = 400;
char g_NumberTexts[NUMBER_MAX - NUMBER_MIN + 1][8];

// Frames left before the first top line is cleared; 0 means nothing is pending.
int g_nTopLine1Timer = 0;
int g_nTopLine2Timer = 0;
// Id of the power-up message last announced: 44 for time-warp, 45 to 49 for the five power-ups. It
// stops the same message being set again each frame and returns to 0 when the second line clears.
int g_nPowerUpMessage = 0;
// The values last written to the captions; -1 makes the next frame write them.
int g_nShownHealth = -1, g_nShownArmour = -1, g_nShownReserve = -1, g_nShownMagazine = -1, g_nShownWeapon = -1;

// The four colour bytes follow each other, so &r can be passed to glColor4ubv.
struct OverlayVertex
{
    float x, y;
    uint8_t r, g, b, a;
};

// Coordinates are in clip space, where -1 to 1 covers the viewport, so every mesh is drawn with
// identity matrices.
struct OverlayMeshes
{
    float scope[128][2];
    OverlayVertex ring[128];
    OverlayVertex frame[10];
    OverlayVertex shield[18];
} g_Overlays;

// Names of the per-weapon ammo bar controls, indexed by weapon; weapon 0 has no bar.
const char *const kAmmoBars[8] = {
    nullptr, "PistolAmmoProgress", "ShotgunAmmoProgress", "SniperAmmoProgress", "MinigunAmmoProgress",
    "RocketLauncherAmmoProgress", "PlasmaGunAmmoProgress", "AnnihilatorAmmoProgress",
};

void BuildOverlayMeshes(int width, int height)
{
    const double ratio = static_cast<double>(width) / height;
    for (int j = 0; j < 64; ++j) {
        // For j from 0 to 63, a runs from 0 to exactly 2π (4π·63/126), so the last pair closes the
        // loop onto the first.
        const double a = 4 * GAME_PI * j / 126;
        // Scaling y by width/height makes the shape a circle on screen rather than in clip units.
        // The outer radius of 2 reaches past the screen corners, so the strip between it and the
        // inner radius masks everything outside the lens.
        const float ox = static_cast<float>(2 * cos(a)), oy = static_cast<float>(2 * sin(a) * ratio);
        g_Overlays.scope[2 * j][0] = ox;
        g_Overlays.scope[2 * j][1] = oy;
        g_Overlays.scope[2 * j + 1][0] = 0.375f * ox;
        g_Overlays.scope[2 * j + 1][1] = 0.375f * oy;
        // sqrt(2.01) lies just beyond the corner distance sqrt(2). The ring fades from opaque at
        // that radius to transparent at a quarter of it, and it is not aspect-corrected.
        const double r = sqrt(2.01);
        g_Overlays.ring[2 * j] = {static_cast<float>(r * cos(a)), static_cast<float>(r * sin(a)), 255, 127, 0, 255};
        g_Overlays.ring[2 * j + 1] = {static_cast<float>(r / 4 * cos(a)), static_cast<float>(r / 4 * sin(a)), 255, 127, 0, 0};
    }
    // Five outer/inner pairs run from the screen corners to ±0.25 and back to the start. Outer
    // vertices are opaque and inner ones transparent, giving a vignette.
    static const float kFrame[10][2] = {{-1, -1}, {-0.25f, -0.25f}, {-1, 1}, {-0.25f, 0.25f}, {1, 1},
                                        {0.25f, 0.25f}, {1, -1}, {0.25f, -0.25f}, {-1, -1}, {-0.25f, -0.25f}};
    for (int i = 0; i < 10; ++i)
        g_Overlays.frame[i] = {kFrame[i][0], kFrame[i][1], 31, 63, 127, static_cast<uint8_t>(i % 2 ? 0 : 255)};
    OverlayVertex outer[3], inner[3];
    const double angles[3] = {-30, 90, 210};
    for (int i = 0; i < 3; ++i) {
        const double a = angles[i] * GAME_PI / 180;
        outer[i] = {static_cast<float>(2 * cos(a)), static_cast<float>(2 * sin(a)), 0, 127, 0, 255};
        inner[i] = {outer[i].x / 4, outer[i].y / 4, 0, 127, 0, 0};
    }
    // The top vertices are moved up, to 3.75 outside and 0.25 inside. The six triangles then fill
    // the band between the outer and inner triangle, fading inward.
    outer[1].x = 0;
    outer[1].y = 3.75f;
    inner[1].x = 0;
    inner[1].y = 0.25f;
    const OverlayVertex triangles[18] = {
        outer[0], inner[0], inner[1], outer[0], inner[1], outer[1], outer[2], inner[1], outer[1],
        outer[2], inner[2], inner[1], inner[0], outer[2], inner[2], outer[0], inner[0], outer[2],
    };
    memcpy(g_Overlays.shield, triangles, sizeof(triangles));
}

// Relies on the caller's identity matrices to cover the viewport, and on blending being enabled
// for the alpha to tint.
void DrawFullScreen(float r, float g, float b, float a)
{
    glColor4f(r, g, b, a);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2d(-1, -1);
    glVertex2d(1, -1);
    glVertex2d(-1, 1);
    glVertex2d(1, 1);
    glEnd();
}

void DrawColouredMesh(GLenum mode, const OverlayVertex *vertices, int count)
{
    glBegin(mode);
    for (int i = 0; i < count; ++i) {
        glColor4ubv(&vertices[i].r);
        glVertex2d(vertices[i].x, vertices[i].y);
    }
    glEnd();
}

// The timer counts down one per frame in RenderLevelView, which clears the caption when it reaches
// 0.
void SetTopLine(const char *control, const char *text, int &timer, int frames)
{
    SetCaption(control, text);
    timer = frames;
}

// Steady above 3000, then visible only in the upper half of each 1000 step: 2700 shows and 2300
// hides. Zero or negative values never show.
bool Blinks(int t) { return t > 3000 || (t > 0 && t % 1000 > 500); }

// Does nothing unless the control is a progress bar. Colour ids 1 to 4 get one pair of colours
// when the magazine is loaded and grey otherwise. The fill colours 0x101 to 0x104 shift with v: at
// 0 only red is full, at 0.5 both are, and at 1 only green is. Id 5 marks the current weapon and
// is 0 otherwise.
void SetBarColours(IOpenGLControl *c, double v, bool loaded, bool current)
{
    if (!c || !(c->GetFlags() & OGT_PROGRESS))
        return;
    auto *bar = static_cast<IOpenGLProgress *>(c);
    bar->SetColor(1, loaded ? 0xFFFF0000 : 0xFF7F7F7F);
    bar->SetColor(2, loaded ? 0xFFFF0000 : 0xFF7F7F7F);
    bar->SetColor(3, loaded ? 0xFFFF7F3F : 0xFF7F7F7F);
    bar->SetColor(4, loaded ? 0xFFFF7F3F : 0xFF7F7F7F);
    bar->SetValue(v);
    const uint32_t red = static_cast<uint32_t>(255 * (2 - 2 * v < 1 ? 2 - 2 * v : 1));
    const uint32_t green = static_cast<uint32_t>(255 * (2 * v < 1 ? 2 * v : 1));
    const uint32_t colour = 0xFF000000 | (green << 8) | red;
    for (uint32_t id = 0x101; id <= 0x104; ++id)
        bar->SetColor(id, colour);
    bar->SetColor(5, current ? 0xFF0000FF : 0);
}

} // namespace

// Returns a pointer into the table filled by PrepareHeadsUpDisplay, so the text holds only the
// clamped value.
const char *GetNumberText(int n)
{
    n = n < NUMBER_MIN ? NUMBER_MIN : (n > NUMBER_MAX ? NUMBER_MAX : n);
    return g_NumberTexts[n - NUMBER_MIN];
}

// Multiplies the current projection matrix, so the caller must load identity or push first. The
// field of view is applied to the longer side. For example, 1600×900 at 90° with n=1 gives x ±1
// and y ±0.5625. The returned shorter/longer ratio, 0.5625 here, shortens the crosshair's
// horizontal arms so all arms match on screen.
double SetProjection(double nearPlane)
{
    const double W = g_VideoSettings.DeviceWidth > 0 ? g_VideoSettings.DeviceWidth : 1;
    const double H = g_VideoSettings.DeviceHeight > 0 ? g_VideoSettings.DeviceHeight : 1;
    const double scale = WorldMotionScale() > 0 ? WorldMotionScale() : 1;
    // The near plane is divided by the world motion scale, with 1 used when that scale is not
    // positive.
    const double n = nearPlane / scale;
    const double t = n * tan(g_dFieldOfView * GAME_PI / 180 / 2);
    if (W >= H)
        glFrustum(-t, t, -t * H / W, t * H / W, n, g_Perspective[3]);
    else
        glFrustum(-t * W / H, t * W / H, -t, t, n, g_Perspective[3]);
    return W >= H ? H / W : W / H;
}

// Call once the device size is known and before the first RenderLevelView, because the meshes
// depend on the aspect ratio.
void PrepareHeadsUpDisplay()
{
    BuildOverlayMeshes(g_VideoSettings.DeviceWidth, g_VideoSettings.DeviceHeight);
    g_dFieldOfView = g_Perspective[0];
    g_nSniperZoom = 0;
    g_nShownHealth = g_nShownArmour = g_nShownReserve = g_nShownMagazine = g_nShownWeapon = -1;
    static const int kMax[8] = {0, 200, 100, 50, 400, 50, 200, 10};
    memcpy(g_nMaxAmmo, kMax, sizeof(kMax));
    // The whole number, not its first three characters: -150 reads -150.
    for (int n = NUMBER_MIN; n <= NUMBER_MAX; ++n)
        snprintf(g_NumberTexts[n - NUMBER_MIN], sizeof(g_NumberTexts[0]), "%d", n);
    SetTopLine("TopInfo1stLineStatic", "", g_nTopLine1Timer, 0);
    SetTopLine("TopInfo2ndLineStatic", "", g_nTopLine2Timer, 0);
    g_nPowerUpMessage = 0;
    g_bGameSaved = 0;
}

namespace {

// The scene from the player's eyes, in the projection set by the caller.
void DrawLevelScene(const PLAYER_VIEW &p)
{
    // OpenGL applies these in reverse: vertices are first moved by the negative eye position, then
    // yawed, then pitched. The z flip changes the world's handedness to OpenGL's. The angles are
    // in radians, converted to degrees.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScaled(1, 1, -1);
    glRotated(-p.pitch * 180 / GAME_PI, 1, 0, 0);
    glRotated(-p.yaw * 180 / GAME_PI, 0, 1, 0);
    glTranslated(-p.x, -p.y, -p.z);
    if (p.eyeLight && g_pLightPosition) {
        VERTEX3D eye = {p.x, p.y, p.z};
        g_pLightPosition->SetValue(&eye);
    }
    WorldRenderScene();
    glPopMatrix();
}

} // namespace

// Needs a device context. It pushes and pops both matrices, but it leaves the blend and depth
// settings as set.
void PreDrawLevelView()
{
    PLAYER_VIEW p;
    if (!g_hDC || !WorldGetPlayerView(p))
        return;
    // The state the frame sets before it draws (RenderFrame). The first-person weapon is left
    // out: a drawing before the first tick would apply its animation out of turn.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    SetProjection(g_Perspective[2]);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    DrawLevelScene(p);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Returns true on a frame where an alive player's save request should be carried out.
bool RenderLevelView()
{
    PLAYER_VIEW p;
    if (!WorldGetPlayerView(p))
        return false;
    const double W = g_VideoSettings.DeviceWidth > 0 ? g_VideoSettings.DeviceWidth : 1;
    const double H = g_VideoSettings.DeviceHeight > 0 ? g_VideoSettings.DeviceHeight : 1;
    const double timeFactor = p.timeFactor > 0 ? p.timeFactor : 1;

    // Key turning, once per frame.
    {
        // The turn step is applied once per frame, scaled by the player's speed.
        const double step = 100 * p.speed;
        p.yaw += (p.turnRight ? step : 0) - (p.turnLeft ? step : 0);
        p.pitch += (p.lookDown ? step : 0) - (p.lookUp ? step : 0);
        WorldSetPlayerLook(p.yaw, p.pitch);
    }

    // Projection and the sniper zoom.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    bool zoomed = false;
    // Zoom works only for weapon 3 with controller 19 or 20. State 1 zooms in while aiming is
    // held. State 2 stays zoomed after release. State 3 starts when aiming is pressed again and
    // ends zoom on the next release. Each zoom frame takes the cube root off the field of view,
    // with a floor of 15: 90 becomes about 85.5.
    if (p.weapon == 3 && (p.activeController == 19 || p.activeController == 20)) {
        switch (g_nSniperZoom) {
        case 0:
            if (p.aiming) {
                g_nSniperZoom = 1;
                zoomed = true;
            }
            break;
        case 1:
            zoomed = true;
            if (p.aiming)
                g_dFieldOfView = std::max(g_dFieldOfView - cbrt(g_dFieldOfView), 15.0);
            else
                g_nSniperZoom = 2;
            break;
        case 2:
            zoomed = true;
            if (p.aiming)
                g_nSniperZoom = 3;
            break;
        default:
            if (p.aiming)
                zoomed = true;
            else
                g_nSniperZoom = 0;
            break;
        }
    } else {
        g_nSniperZoom = 0;
    }
    // Dividing by sqrt(timeFactor) widens the view when time is slowed: a factor of 0.81 turns 90
    // into 100.
    if (!zoomed)
        g_dFieldOfView = g_Perspective[0] / sqrt(timeFactor);
    const double aspect = SetProjection(g_Perspective[2]);

    DrawLevelScene(p);

    // The first-person weapon.
    if (p.model) {
        // Clearing depth first keeps world geometry from hiding the weapon. Invisibility limits
        // writes to blue and alpha.
        if (p.invisibility > 0)
            glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glTranslated(0, -0.0005, (1 - timeFactor) * 0.0025 - 0.0015);
        // When zoomed, the model is shrunk to nothing instead of being skipped. Otherwise it gets
        // its own near plane. The pop and push restore the projection saved at the start of the
        // frame and save it again, so the later pop still balances.
        if (zoomed) {
            glScaled(1e-6, 1e-6, 1e-6);
        } else {
            glScaled(0.01, 0.01, -0.01);
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glPushMatrix();
            SetProjection(0.5 * g_Perspective[2] * timeFactor);
            glMatrixMode(GL_MODELVIEW);
        }
        IVERTEX3DProperty *light = nullptr;
        if (g_pLightPosition && SUCCEEDED(p.model->GetLightPosition(&light)) && light) {
            VERTEX3D value;
            g_pLightPosition->GetValue(&value);
            light->SetValue(&value);
        }
        double matrix[16];
        if (g_pRootModel && SUCCEEDED(g_pRootModel->GetMatrix(matrix)))
            p.model->SetMatrix(matrix);
        WorldRenderModel(p.model);
        glPopMatrix();
        if (p.invisibility > 0)
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // Restores the projection saved before the zoom setup.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    // From here on, coordinates are clip space, drawn over the whole viewport without depth.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The scope mask is drawn opaque before blending is enabled.
    if (zoomed) {
        glColor4f(0, 0, 0, 1);
        glBegin(GL_TRIANGLE_STRIP);
        for (auto &point : g_Overlays.scope)
            glVertex2d(point[0], point[1]);
        glEnd();
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (p.crosshair || zoomed) {
        glPushMatrix();
        // One clip unit is half the viewport in pixels, so this shift is half a pixel on each
        // axis.
        glTranslated(-1 / W, -1 / H, 0);
        glColor4f(1, 1, 1, 0.5f);
        const double L = zoomed ? 0.1 : 0.02, a = aspect;
        glBegin(GL_LINES);
        glVertex2d(-0.01 * a, 0);
        glVertex2d(-L * a, 0);
        glVertex2d(0.01 * a, 0);
        glVertex2d(L * a, 0);
        glVertex2d(0, -0.01);
        glVertex2d(0, -L);
        glVertex2d(0, 0.01);
        glVertex2d(0, L);
        glEnd();
        glPopMatrix();
    }
    // Liquid 1 to 3 selects a tint; 0 or other values draw none.
    static const float kLiquid[4][4] = {{0, 0, 0, 0}, {0, 1, 1, 0.3f}, {0, 1, 0, 0.3f}, {1, 1, 0, 0.7f}};
    if (p.liquid >= 1 && p.liquid <= 3)
        DrawFullScreen(kLiquid[p.liquid][0], kLiquid[p.liquid][1], kLiquid[p.liquid][2], kLiquid[p.liquid][3]);
    if (timeFactor < 1) {
        // The tint strengthens as time slows: a factor of 0.6 gives alpha 0.3. The message appears
        // only while the countdown is above 59000, once per pickup.
        DrawFullScreen(0.5f, 0, 0.5f, static_cast<float>(0.75 * (1 - timeFactor)));
        if (p.timeWarpLeft > 59000 && g_nPowerUpMessage != 44) {
            SetTopLine("TopInfo2ndLineStatic", "TIME-WARP", g_nTopLine2Timer, 100);
            g_nPowerUpMessage = 44;
        }
    }
    if (p.invisibility > 0)
        DrawFullScreen(0, 0, 0.5f, p.invisibility < 3000 && p.invisibility % 1000 > 500 ? 0.2f : 0.4f);
    if (Blinks(p.invulnerability))
        DrawColouredMesh(GL_TRIANGLE_STRIP, g_Overlays.ring, 128);
    if (Blinks(p.ultraDamage))
        DrawColouredMesh(GL_TRIANGLE_STRIP, g_Overlays.frame, 10);
    if (Blinks(p.franticMonsters)) {
        static const OverlayVertex kFan[6] = {{0, 0, 64, 0, 0, 0},  {-2, 0, 64, 0, 0, 255}, {0, 2, 64, 0, 0, 255},
                                              {2, 0, 64, 0, 0, 255}, {0, -2, 64, 0, 0, 255}, {-2, 0, 64, 0, 0, 255}};
        DrawColouredMesh(GL_TRIANGLE_FAN, kFan, 6);
    }
    if (Blinks(p.hazardShield))
        DrawColouredMesh(GL_TRIANGLES, g_Overlays.shield, 18);
    const struct
    {
        int countdown;
        const char *name;
    } kPowerUps[5] = {{p.invisibility, "INVISIBILITY"},
                      {p.invulnerability, "INVULNERABILITY"},
                      {p.ultraDamage, "ULTRA-DAMAGE"},
                      {p.franticMonsters, "FRANTIC MONSTERS"},
                      {p.hazardShield, "HAZARD SHIELD"}};
    // Announces a power-up while its countdown is above 44000. If several qualify, the later entry
    // in the list is the caption left at the end of the frame.
    for (int i = 0; i < 5; ++i)
        if (kPowerUps[i].countdown > 44000 && g_nPowerUpMessage != 45 + i) {
            SetTopLine("TopInfo2ndLineStatic", kPowerUps[i].name, g_nTopLine2Timer, 100);
            g_nPowerUpMessage = 45 + i;
        }
    if (p.damageFlash > 0)
        DrawFullScreen(1, 0, 0, static_cast<float>(std::min(p.damageFlash / 100, 0.9)));
    glDisable(GL_BLEND);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);

    // Save request and messages.
    bool save = false;
    if (g_nSaveRequest != SAVE_NONE) {
        if (p.health > 0) {
            save = true;
            // Setting 101 makes this frame's decrement leave 100. On the next frame without a
            // request, a 100 timer with g_bGameSaved set shows "GAME SAVED...", which then counts
            // down about 100 frames.
            g_nTopLine1Timer = 101;
        } else {
            SetTopLine("TopInfo1stLineStatic", "CANNOT SAVE GAME WHILE YOU ARE DEAD", g_nTopLine1Timer, 100);
            g_nSaveRequest = SAVE_NONE;
        }
    } else if (g_nTopLine1Timer == 100 && g_bGameSaved) {
        SetCaption("TopInfo1stLineStatic", "GAME SAVED...");
        g_bGameSaved = 0;
    }
    // A collected secret replaces whatever the first line showed and restarts its timer.
    if (WorldTakeSecretCollected())
        SetTopLine("TopInfo1stLineStatic", "YOU HAVE COLLECTED SECRET ITEM", g_nTopLine1Timer, 100);
    if (g_nTopLine1Timer > 0 && --g_nTopLine1Timer == 0)
        SetCaption("TopInfo1stLineStatic", "");
    if (g_nTopLine2Timer > 0 && --g_nTopLine2Timer == 0) {
        SetCaption("TopInfo2ndLineStatic", "");
        g_nPowerUpMessage = 0;
    }

    // Captions and bars.
    if (p.health != g_nShownHealth) {
        SetCaption("HealthStatic", GetNumberText(p.health));
        g_nShownHealth = p.health;
    }
    if (p.armour != g_nShownArmour) {
        SetCaption("ArmorStatic", GetNumberText(p.armour));
        g_nShownArmour = p.armour;
    }
    // Bars for unowned weapons are hidden. For example, a reserve of 100 of the pistol's 200 fills
    // half a bar.
    for (int weapon = 1; weapon < 8; ++weapon) {
        IOpenGLControl *bar = FindGUIControl(kAmmoBars[weapon]);
        if (!bar)
            continue;
        const bool owned = (p.ownedWeapons >> weapon) & 1;
        bar->SetVisible(owned ? 1 : 0);
        if (owned)
            SetBarColours(bar, static_cast<double>(p.reserve[weapon]) / g_nMaxAmmo[weapon], p.magazine[weapon] != 0,
                          weapon == p.weapon);
    }
    // An out-of-range weapon counts as 0, which empties the ammo caption. Weapons 1, 2, 3 and 5
    // show "reserve/magazine"; the others show only the reserve.
    const int weapon = p.weapon >= 0 && p.weapon < 8 ? p.weapon : 0;
    const int reserve = p.reserve[weapon], magazine = p.magazine[weapon];
    if (weapon == 0) {
        SetCaption("AmmoStatic", "");
    } else if (weapon == 1 || weapon == 2 || weapon == 3 || weapon == 5) {
        if (weapon != g_nShownWeapon || reserve != g_nShownReserve || magazine != g_nShownMagazine) {
            char text[32];
            SetCaption("AmmoStatic",
                       FormatString(text, sizeof(text), "%s/%s", GetNumberText(reserve), GetNumberText(magazine)));
        }
    } else if (weapon != g_nShownWeapon || reserve != g_nShownReserve) {
        SetCaption("AmmoStatic", GetNumberText(reserve));
    }
    // The cache is updated every frame, so a change is written only once.
    g_nShownWeapon = weapon;
    g_nShownReserve = reserve;
    g_nShownMagazine = magazine;

    // The level-end panel.
    const double inner = WorldMapEndInnerRadius(), outer = WorldMapEndOuterRadius();
    // The panel appears only inside the outer radius. Progress is 0 at the outer radius and 1 at
    // the inner one, clamped: with inner 2, outer 10 and distance 6, it is 1 − 4/8 = 0.5.
    if (g_dMapEndDistance < outer && outer > inner) {
        double progress = 1 - (g_dMapEndDistance - inner) / (outer - inner);
        progress = progress < 0 ? 0 : (progress > 1 ? 1 : progress);
        IOpenGLControl *c = FindGUIControl("MapEndProgress");
        if (c && (c->GetFlags() & OGT_PROGRESS))
            static_cast<IOpenGLProgress *>(c)->SetValue(progress);
        LEVEL_STATS s;
        WorldGetLevelStats(s);
        char text[64];
        SetCaption("MapEndMonstersKilledRStatic", FormatString(text, sizeof(text), "%i/%i", s.monstersKilled, s.monsters));
        SetCaption("MapEndWeaponsCollectedRStatic", FormatString(text, sizeof(text), "%i/%i", s.weaponsCollected, s.weapons));
        SetCaption("MapEndSecretItemsFoundRStatic", FormatString(text, sizeof(text), "%i/%i", s.secretsFound, s.secrets));
        const int shots = p.shotsHit + p.shotsMissed;
        // With no shots fired, the accuracy shows 0.0% instead of dividing by zero.
        SetCaption("MapEndShootingAccuracyRStatic",
                   FormatString(text, sizeof(text), "%3.1f%%", shots ? p.shotsHit * 100.0 / shots : 0.0));
        // Play time is rounded to whole seconds: 3725.6 becomes 3726, which reads 01:02:06.
        const int seconds = static_cast<int>(s.playTime + 0.5);
        SetCaption("MapEndPlayTimeRStatic", FormatString(text, sizeof(text), "%02i:%02i:%02i", seconds / 3600,
                                                         seconds / 60 % 60, seconds % 60));
        SetVisible("MapEndPanel", 1);
    } else {
        SetVisible("MapEndPanel", 0);
    }
    return save;
}
