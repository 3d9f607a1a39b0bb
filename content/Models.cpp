// The game's models: the logo, the menu scene, the player with its weapons and sounds, the
// monsters, the strikes, the items, the trees and the shader library.
//
// Units: one model unit is one game unit (a level places its creatures and items at the scale
// of a game unit, 2 / scene size). Model space faces -z (the game turns models by yaw - 180
// degrees), y up.
#include "Art.h"
#include "Assets.h"
#include "Content.h"
#include "ModelKit.h"
#include "Sounds.h"

#include <cmath>
#include <cstdio>

namespace content {

namespace {

// ---- Animated sub-models ------------------------------------------------------------------------

// A part model whose own centre, tilt (angle 1 about x) and render state follow links of its
// own, so its controllers can move, tip over and hide it.
struct Part
{
    // The nested model AddPart creates; centre, tilt, state and turn hold the indices AddLink
    // returned for that model's links, and stay -1 in a Part that AddPart did not make.
    IModel *model = nullptr;
    int centre = -1, tilt = -1, state = -1, turn = -1;
    // The centre the part was placed at; Rest and the weapon controllers start from it and return
    // to it.
    VERTEX3D rest;
    double restTurn = 0;   // degrees about y at rest
};

// Creates the nested model at rest and gives it four links, each seeded with its rest value and
// bound to one property: centre to the model's centre, tilt to angle 1, turn to angle 0, and state
// to the render state, starting at 1. The returned link indices are the only handles controllers
// use to move the part. BuildPlayer later changes the state link's default so that weapons start
// hidden.
Part AddPart(IModel *parent, const std::string &name, VERTEX3D rest, double restTurn = 0)
{
    Part part;
    part.rest = rest;
    part.restTurn = restTurn;
    part.model = AddModel(parent, name, rest);
    IVERTEX3DProperty *centre = nullptr;
    part.model->GetCentre(&centre);
    part.centre = AddLink(part.model, TC_VERTEX3D, "centre", &rest);
    Bind(centre, part.centre);
    double zero = 0;
    IDOUBLEProperty *tilt = nullptr;
    part.model->GetAngles(1, &tilt);
    part.tilt = AddLink(part.model, TC_DOUBLE, "tilt", &zero);
    Bind(tilt, part.tilt);
    IDOUBLEProperty *turn = nullptr;
    // Angle 0 carries the turn about y and starts at restTurn, so weapons made with 180 begin
    // turned half round.
    part.model->GetAngles(0, &turn);
    part.turn = AddLink(part.model, TC_DOUBLE, "turn", &restTurn);
    Bind(turn, part.turn);
    // Render state 1 shows the part; GIBBED and the splash use 0 to hide.
    DWORD shown = 1;
    IDWORDProperty *state = nullptr;
    part.model->GetRenderState(&state);
    part.state = AddLink(part.model, TC_DWORD, "render state", &shown);
    Bind(state, part.state);
    return part;
}

// Keeps the part at rest and shown under the controller.
void Rest(const Part &part, ILinkController *c)
{
    // Sets every link of the part to its rest value for the controller's run, so the tracks added
    // after it in each controller only need to cover the components they move.
    Constant(c, part.centre, 0, D(part.rest.x));
    Constant(c, part.centre, 1, D(part.rest.y));
    Constant(c, part.centre, 2, D(part.rest.z));
    Constant(c, part.tilt, 0, D(0));
    Constant(c, part.turn, 0, D(part.restTurn));
    Constant(c, part.state, 0, I(1));
}

// A smooth there-and-back of one centre component under the controller.
void Swing(ILinkController *c, int link, int component, double rest, double amount, double period)
{
    // Keys fall at quarter periods: rest + amount at a quarter, rest at half, rest - amount at
    // three quarters, then rest again. For STAND with h = 2 and t = 2 the body rises 0.03 at 0.5
    // s, is back at 1 s and sinks 0.03 at 1.5 s.
    Linear(c, link, component, D(rest),
           {{period * 0.25, D(rest + amount)}, {period * 0.5, D(rest)}, {period * 0.75, D(rest - amount)}}, D(rest));
}

// A DOUBLE link bound to the rotation angle of a box turning about the given axis (the box's
// rotating vector; its axe stays upright).
int SwingingBox(IModel *model, IBox *box, VECTOR3D axis, int link)
{
    // Sets the box's vector 1 to the axis and binds its angle 1 to a link. With link < 0 a new
    // "swing" link starting at 0 is made; otherwise the given link is reused, so every box passed
    // the same index turns together. BuildBody relies on this to move all legs of one gait phase
    // through legA or legB.
    IVECTOR3DProperty *vector = nullptr;
    box->GetVector(1, &vector);
    vector->SetValue(&axis);
    IDOUBLEProperty *angle = nullptr;
    box->GetAngle(1, &angle);
    if (link < 0) {
        double zero = 0;
        link = AddLink(model, TC_DOUBLE, "swing", &zero);
    }
    Bind(angle, link);
    return link;
}

// ---- Creatures ----------------------------------------------------------------------------------

// Animation roles of the monster table, in slot order.
enum Role { STAND, WALK, ATTACK, WALK_ATTACK, SHOOT, WALK_SHOOT, DYING, DEAD, GIBBED, START, STOP, ROLES };

// The controller index of each role per monster kind (-2 none).
const int kSlots[15][ROLES] = {
    {0, 0, 1, 1, -2, -2, 2, 3, 4, -2, -2},  {0, 1, 2, 3, -2, 4, 5, 6, 7, 8, 9},  {0, 0, 1, 1, -2, -2, 2, 3, 4, -2, -2},
    {0, 1, -2, -2, 2, 3, 4, 5, 6, 7, 8},    {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {0, 1, -2, -2, 2, 3, 4, 5, 6, 7, 8},
    {0, 1, -2, -2, 2, 2, -2, 4, 3, -2, -2}, {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8},
    {0, 1, -2, 2, -2, -2, 3, 4, 5, -2, -2}, {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8}, {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8},
    {0, 1, 2, 3, -2, -2, 4, 5, 6, 7, 8},    {0, 1, -2, -2, 2, -2, 3, 4, 5, 6, 7}, {0, 0, 1, 1, -2, -2, 2, 3, 4, -2, -2},
};

// Controller names by Role, in the same order as kSlots' columns; BodyController and BuildMonster
// both name their controllers from this table.
const char *const kRoleNames[ROLES] = {"stand", "walk", "attack", "walk attack", "shoot", "walk shoot",
                                       "dying", "dead", "gibbed", "start", "stop"};

// How each monster looks.
struct Look
{
    // Colours as Rgb packs them; accent paints eyes, horns, tail, arms, wings and fins, colour the
    // torso, heads and legs.
    uint32_t colour, accent;
    // More than two legs make BuildBody lay out a low, wide body; legs pair left and right in
    // index order.
    int heads, legs;
    bool wings, horns, tail;
};

// Indexed by monster kind like kSlots and Monsters(); BuildMonster reads row kind, so Monsters()
// may hold no more than 15 kinds.
const Look kLooks[15] = {
    {Rgb(40, 30, 30), Rgb(120, 20, 20), 1, 0, true, false, false},      // bat
    {Rgb(220, 215, 190), Rgb(120, 200, 255), 1, 4, true, true, true},   // bone dragon
    {Rgb(25, 25, 30), Rgb(200, 160, 40), 1, 2, true, false, true},      // crow
    {Rgb(150, 140, 110), Rgb(90, 60, 40), 1, 2, false, false, false},   // dead crossbowman
    {Rgb(50, 50, 60), Rgb(160, 20, 20), 1, 2, false, true, false},      // death knight
    {Rgb(150, 30, 20), Rgb(255, 160, 0), 1, 2, true, true, true},       // demon
    {Rgb(200, 220, 230, 160), Rgb(120, 255, 255), 1, 0, false, false, true},  // ghost
    {Rgb(40, 110, 60), Rgb(220, 200, 60), 3, 4, false, false, true},    // hydra
    {Rgb(70, 40, 30), Rgb(255, 80, 0), 3, 4, false, false, true},       // kerberos
    {Rgb(200, 80, 50), Rgb(250, 240, 220), 1, 0, false, false, true},   // lionfish
    {Rgb(110, 90, 60), Rgb(230, 200, 80), 1, 2, false, false, true},    // phorusrhacos
    {Rgb(30, 30, 25), Rgb(200, 60, 20), 1, 6, false, false, true},      // scorpion
    {Rgb(225, 220, 200), Rgb(40, 40, 40), 1, 2, false, false, false},   // skeleton
    {Rgb(60, 40, 30), Rgb(200, 30, 30), 1, 8, false, false, false},     // tarantula
    {Rgb(200, 170, 30), Rgb(30, 30, 30), 1, 2, true, false, true},      // vespid
};

// The body animations of a creature's "body" part, by role.
struct Body
{
    Part part;
    // Links shared by swinging boxes: legA and legB drive the two leg phases, wingL and wingR one
    // wing each; each stays -1 when the creature has no such box.
    int legA = -1, legB = -1, wingL = -1, wingR = -1;
    // Sizes the body was built with, kept so BodyController can scale its offsets to the creature.
    double height = 1, width = 1;
};

// Builds the body of a creature from primitives in its "body" part.
Body BuildBody(IModel *root, const Look &look, double h, double w, int form)
{
    // Lays out torso, heads, tail, legs, arms, wings and fins inside one "body" Part at the
    // origin. form picks the proportions and which extras appear, and every size scales with h and
    // w, with the feet at -h/2.
    Body body;
    body.height = h;
    body.width = w;
    body.part = AddPart(root, "body", VERTEX3D(0, 0, 0));
    IModel *m = body.part.model;
    bool lowBody = look.legs > 2;
    // A flyer's torso is 0.45 h tall, a low body's 0.4 h, any other 0.42 h; for h = 2 a two-legged
    // walker gets 0.84.
    double torsoH = form == FORM_FLYER ? h * 0.45 : (lowBody ? h * 0.4 : h * 0.42);
    // Only upright walkers lift the torso, by 0.08 h; the others centre it at y = 0.
    double torsoY = form == FORM_WALKER ? (lowBody ? 0.0 : h * 0.08) : 0.0;
    // Low bodies and swimmers are deep along z (0.95 w); the rest are slim (0.45 w).
    double torsoD = lowBody || form == FORM_SWIMMER ? w * 0.95 : w * 0.45;
    AddBox(m, "torso", VERTEX3D(0, torsoY, 0), VECTOR3D(w * 0.55, torsoH, torsoD), look.colour);
    // Upright walkers get small heads, 0.14 of the smaller size, the rest 0.2; h = 2 and w = 1
    // give an upright walker headR = 0.14.
    double headR = std::min(h, w) * (form == FORM_WALKER && !lowBody ? 0.14 : 0.2);
    for (int i = 0; i < look.heads; ++i) {
        // Heads are spaced 0.35 w apart and centred on x = 0: with three heads, i = 0, 1, 2 give x
        // = -0.35 w, 0 and 0.35 w.
        double x = (i - (look.heads - 1) * 0.5) * w * 0.35;
        // Low bodies carry their heads at 0.25 h in front of the torso; upright walkers set the
        // head on top of the torso at z = 0; other forms put it at the torso's top, in front (-z).
        double y = lowBody ? h * 0.25 : torsoY + torsoH * 0.5 + headR;
        double z = lowBody || form != FORM_WALKER ? -torsoD * 0.5 - headR * 0.6 : 0.0;
        AddSphere(m, "head", VERTEX3D(x, y, z), headR, look.colour);
        // The eye sits slightly up on the head's front (-z) face, 0.85 headR from its centre.
        AddSphere(m, "eye", VERTEX3D(x, y + headR * 0.2, z - headR * 0.85), headR * 0.22, look.accent);
        if (look.horns)
            AddCylinder(m, "horn", VERTEX3D(x, y + headR * 1.1, z), headR * 0.3, headR * 0.9, look.accent, -1,
                        TC_CYLINDRICSOLID_CONE, 0.0);
    }
    if (look.tail)
        AddBox(m, "tail", VERTEX3D(0, torsoY, torsoD * 0.5 + w * 0.2), VECTOR3D(w * 0.12, w * 0.12, w * 0.45),
               look.accent);
    // Walker legs reach from the feet at -h/2 up to the torso's underside; for h = 2, an upright
    // walker has torsoH = 0.84 and torsoY = 0.16, so legH = 1 - 0.42 + 0.16 = 0.74. Other forms
    // get stubs of 0.2 h.
    double legH = form == FORM_WALKER ? h * 0.5 - torsoH * 0.5 + torsoY : h * 0.2;
    for (int i = 0; i < look.legs; ++i) {
        // Odd indices go right (+x), even ones left. Pairs spread along z over 0.8 of the torso
        // depth: four legs sit at -0.4 and +0.4 torsoD, six at -0.4, 0 and +0.4, two at z = 0.
        int side = i % 2 ? 1 : -1;
        int pair = i / 2, pairs = (look.legs + 1) / 2;
        double z = pairs > 1 ? (pair - (pairs - 1) * 0.5) * torsoD * 0.8 / std::max(1, pairs - 1) : 0.0;
        double spread = lowBody ? w * 0.45 : w * 0.14;
        IBox *leg = AddBox(m, "leg", VERTEX3D(side * spread, -h * 0.5 + legH * 0.5, z),
                           VECTOR3D(w * 0.13, legH, w * 0.13), look.colour);
        // The phase alternates both across the body and from pair to pair: legs 0 and 3 share
        // legA, legs 1 and 2 share legB, giving a diagonal gait. The first leg of each phase makes
        // its link, and later legs reuse it.
        int &link = (i % 2) ^ (pair % 2) ? body.legB : body.legA;
        // Turning about x swings the leg fore and aft.
        link = SwingingBox(m, leg, VECTOR3D(1, 0, 0), link);
    }
    // Only upright walkers get arms, hung at the torso's sides.
    if (form == FORM_WALKER && !lowBody) {
        for (int side = -1; side <= 1; side += 2)
            AddBox(m, "arm", VERTEX3D(side * w * 0.36, torsoY, 0), VECTOR3D(w * 0.12, torsoH * 0.9, w * 0.12),
                   look.accent);
    }
    if (look.wings) {
        for (int side = -1; side <= 1; side += 2) {
            IBox *wing = AddBox(m, "wing", VERTEX3D(side * w * 0.55, torsoY + torsoH * 0.3, 0),
                                VECTOR3D(w * 0.7, h * 0.04, w * 0.4), look.accent);
            // Each wing starts from -1 here, so each gets its own link; turning about z flaps it
            // up and down.
            int &link = side < 0 ? body.wingL : body.wingR;
            link = SwingingBox(m, wing, VECTOR3D(0, 0, 1), link);
        }
    }
    if (form == FORM_SWIMMER) {
        for (int side = -1; side <= 1; side += 2)
            AddBox(m, "fin", VERTEX3D(side * w * 0.35, h * 0.1, 0), VECTOR3D(w * 0.3, h * 0.5, w * 0.2), look.accent);
    }
    return body;
}

// One body controller for a role.
void BodyController(Body &body, Role role)
{
    // Adds one controller, named after the role, to the body part. Rest pins the pose and every
    // swing link is zeroed, then the role's own tracks are added. BuildMonster calls this for each
    // role in Role order and later selects the body's controller by the Role value.
    IModel *m = body.part.model;
    double h = body.height, w = body.width;
    // Controller lengths in seconds by Role; BuildMonster repeats this table so each root
    // controller lasts as long as the body controller it plays.
    double lengths[ROLES] = {2.0, 1.0, 0.8, 0.8, 1.0, 1.0, 1.2, 1.0, 0.6, 0.6, 0.6};
    ILinkController *c = AddController(m, kRoleNames[role], lengths[role]);
    double t = lengths[role];
    Rest(body.part, c);
    // Zeroing the legs and wings first makes roles without a gait or a flap hold them still.
    for (int link : {body.legA, body.legB, body.wingL, body.wingR})
        if (link >= 0)
            Constant(c, link, 0, D(0));
    switch (role) {
    case STAND:
        Swing(c, body.part.centre, 1, 0, h * 0.015, t);
        break;
    case WALK:
    case WALK_ATTACK:
    case WALK_SHOOT:
    case START:
        // Walking roles, START among them, bob twice per cycle (period t / 2) and twice as high as
        // standing.
        Swing(c, body.part.centre, 1, 0, h * 0.03, t * 0.5);
        break;
    default:
        break;
    }
    if (role == WALK || role == WALK_ATTACK || role == WALK_SHOOT || role == START) {
        // Legs swing in opposite phases, legA forward 30 degrees at a quarter while legB goes
        // back, then the other way at three quarters; with WALK's t = 1 the keys fall at 0.25 s
        // and 0.75 s.
        if (body.legA >= 0)
            Linear(c, body.legA, 0, D(0), {{t * 0.25, D(30)}, {t * 0.75, D(-30)}}, D(0));
        if (body.legB >= 0)
            Linear(c, body.legB, 0, D(0), {{t * 0.25, D(-30)}, {t * 0.75, D(30)}}, D(0));
    }
    // Wings flap in every role but DEAD and GIBBED. Only wingL is checked, since BuildBody makes
    // both wings or neither.
    if (body.wingL >= 0 && role != DEAD && role != GIBBED) {
        // Four beats per cycle, or one slow beat while dying. For STAND, t = 2 gives beat = 0.5
        // and keys at 0.25, 0.5, 0.75 … 2.0.
        double beat = role == DYING ? t : t / 4;
        std::vector<std::pair<double, ControlValue>> up, down;
        // The 1e-9 ends the loop when rounding leaves k just under t; without it a fifth beat
        // would start past the end.
        for (double k = 0; k + 1e-9 < t; k += beat) {
            up.push_back({k + beat * 0.5, D(35)});
            up.push_back({k + beat, D(-25)});
            down.push_back({k + beat * 0.5, D(-35)});
            down.push_back({k + beat, D(25)});
        }
        // The wings mirror each other: the left one swings from -25 up to 35 degrees while the
        // right one goes from 25 down to -35, at the same times.
        Linear(c, body.wingL, 0, D(-25), up, D(-25));
        Linear(c, body.wingR, 0, D(25), down, D(25));
    }
    if (role == ATTACK || role == WALK_ATTACK)
        Linear(c, body.part.centre, 2, D(0), {{t * 0.35, D(-w * 0.35)}}, D(0));
    if (role == SHOOT || role == WALK_SHOOT)
        Linear(c, body.part.tilt, 0, D(0), {{t * 0.3, D(-15)}, {t * 0.5, D(5)}}, D(0));
    if (role == DYING || role == STOP) {
        // Dying and STOP sink the body 0.3 h and tip it 80 degrees over the run; DEAD holds that
        // pose, and START plays it backwards.
        Linear(c, body.part.centre, 1, D(0), {}, D(-h * 0.3));
        Linear(c, body.part.tilt, 0, D(0), {}, D(80));
    }
    if (role == DEAD) {
        Constant(c, body.part.centre, 1, D(-h * 0.3));
        Constant(c, body.part.tilt, 0, D(80));
    }
    if (role == GIBBED)
        Constant(c, body.part.state, 0, I(0));
    if (role == START) {
        Linear(c, body.part.centre, 1, D(-h * 0.3), {}, D(0));
        Linear(c, body.part.tilt, 0, D(80), {}, D(0));
    }
}

// The "collisions" model of a creature: shapes the game reads and never draws.
void Collisions(IModel *root, double h, double w, int form, bool shoots, bool melee)
{
    // Builds the hidden shapes of the "collisions" nested model, sized from h and w; which of the
    // optional shapes appear depends on shoots, melee and form.
    IModel *c = AddModel(root, "collisions");
    auto hide = [](IRenderObject *o) { HideSolid(o); };
    // The living box is the creature's full height; the dead box is a low slab around its lower
    // part.
    hide(AddBox(c, "environment box", VERTEX3D(0, 0, 0), VECTOR3D(w * 0.8, h, w * 0.8), 0xFF00FF00));
    hide(AddBox(c, "dead environment box", VERTEX3D(0, -h * 0.35, 0), VECTOR3D(w * 0.8, h * 0.3, w * 0.8),
                0xFF00FF00));
    hide(AddSphere(c, "strike sphere", VERTEX3D(0, h * 0.3, 0), std::min(h, w) * 0.3, 0xFF0000FF));
    hide(AddCylinder(c, "strike cylinder", VERTEX3D(0, -h * 0.1, 0), w * 0.35, h * 0.8, 0xFF0000FF));
    hide(AddCylinder(c, "dead strike cylinder", VERTEX3D(0, -h * 0.35, 0), w * 0.4, h * 0.3, 0xFF0000FF));
    // Only shooters get the point in front (-z) from which their strikes start.
    if (shoots)
        hide(AddSphere(c, "strike start sphere", VERTEX3D(0, h * 0.25, -w * 0.5), 0.05, 0xFFFF0000));
    if (melee) {
        ICylindricSolid *attack = AddCylinder(c, "attack cylinder", VERTEX3D(0, 0, -w * 0.6), w * 0.5, h * 0.8,
                                              0xFFFF00FF);
        IDOUBLEProperty *hitTime = nullptr;
        attack->GetRadius(1, &hitTime);
        hitTime->SetValue(0.3);   // seconds into the attack animation at which the blow lands
        hide(attack);
    }
    // Flyers get no liquid quad. Others get a 0.6 w square, hidden by render state 0: swimmers at
    // the centre under the "fish" name, walkers 0.1 h lower.
    if (form != FORM_FLYER) {
        const VERTEX3D quad[4] = {VERTEX3D(-w * 0.3, 0, -w * 0.3), VERTEX3D(w * 0.3, 0, -w * 0.3),
                                  VERTEX3D(w * 0.3, 0, w * 0.3), VERTEX3D(-w * 0.3, 0, w * 0.3)};
        VERTEX3D at[4];
        double y = form == FORM_SWIMMER ? 0 : -h * 0.1;
        for (int i = 0; i < 4; ++i)
            at[i] = VERTEX3D(quad[i].x, y, quad[i].z);
        IQuad *q = AddQuad(c, form == FORM_SWIMMER ? "liquid quad fish" : "liquid quad", at, 0xFF00FFFF);
        IDWORDProperty *state = nullptr;
        q->GetRenderState(&state);
        state->SetValue(0);
    }
}

// The "splashing" model the game copies for a creature's blood (or spray) when it is hit or
// enters a liquid: a burst of drops, hidden unless its controller 0 runs.
void Splash(IModel *root, uint32_t colour)
{
    // The model's render state starts at 0 through its own link. The "burst" controller shows it
    // and grows all eighteen drop radii together from 0.05 to 0.3 at 0.15 s, then shrinks them to
    // 0.
    IModel *splash = AddModel(root, "splashing");
    DWORD hidden = 0;
    IDWORDProperty *state = nullptr;
    splash->GetRenderState(&state);
    int shown = AddLink(splash, TC_DWORD, "render state", &hidden);
    Bind(state, shown);
    double small = 0.05;
    int radius = AddLink(splash, TC_DOUBLE, "drop radius", &small);
    // Fixed drop offsets, in model units, around the model's centre.
    const double drops[6][3] = {{0, 0.3, 0}, {0.5, 0.1, 0.2}, {-0.45, 0.15, -0.2}, {0.2, -0.2, -0.5},
                                {-0.15, 0.5, 0.4}, {0, -0.3, 0.3}};
    for (const auto &d : drops) {
        ISphere *drop = AddSphere(splash, "drop", VERTEX3D(d[0], d[1], d[2]), small, colour);
        // All three radii of each drop bind to the one link, so every drop stays round while it
        // grows.
        for (DWORD i = 0; i < 3; ++i) {
            IDOUBLEProperty *r = nullptr;
            drop->GetRadius(i, &r);
            Bind(r, radius);
        }
    }
    ILinkController *burst = AddController(splash, "burst", 0.5);
    Constant(burst, shown, 0, I(1));
    Linear(burst, radius, 0, D(0.05), {{0.15, D(0.3)}}, D(0.0));
}

// A DOUBLE link bound to a sound buffer's play time: -1 (waiting) unless a controller starts it.
int SoundLink(IModel *model, IKavroEngineSoundBuffer *buffer, const std::string &name)
{
    // Controllers hold the link at -1 to keep the sound waiting or set a play time such as 0 to
    // sound it, as BuildMonster and BuildStrike do.
    double waiting = -1;
    int link = AddLink(model, TC_DOUBLE, name, &waiting);
    IDOUBLEProperty *play = nullptr;
    buffer->GetPlay(&play);
    Bind(play, link);
    return link;
}

bool BuildMonster(Engine &engine, const std::string &out, size_t kind, std::string &error)
{
    // Reads the spec and the Look by the same kind index, builds body, collisions, splash and two
    // cries into one root, then adds spec.controllers root controllers that each pick a body
    // controller and its sounds.
    const MonsterSpec &spec = Monsters()[kind];
    const Look &look = kLooks[kind];
    IModel *root = engine.NewModel(spec.name);
    Body body = BuildBody(root, look, spec.height, spec.width, spec.form);
    for (int role = 0; role < ROLES; ++role)
        BodyController(body, static_cast<Role>(role));
    const int *slots = kSlots[kind];
    // A creature strikes in melee when any attack role has a slot; kind 3 has -2 in both, so it
    // gets no attack cylinder.
    bool melee = slots[ATTACK] >= 0 || slots[WALK_ATTACK] >= 0;
    Collisions(root, spec.height, spec.width, spec.form, spec.shoots, melee);
    // Bones and spirits shed dust and mist, the rest blood.
    bool bloodless = kind == 1 || kind == 3 || kind == 6 || kind == 12;
    Splash(root, bloodless ? look.colour : Rgb(140, 10, 10));

    // Distinct seeds per kind: kind 2 gives 69 for the attack cry and 70 for the death cry.
    uint32_t seed = static_cast<uint32_t>(kind) * 31 + 7;
    IKavroEngineSoundBuffer *attack = AddSound(root, std::string(spec.name) + " attack", CreatureCry(seed, spec.height, false));
    IKavroEngineSoundBuffer *death = AddSound(root, std::string(spec.name) + " death", CreatureCry(seed + 1, spec.height, true));
    int attackLink = SoundLink(root, attack, "attack sound play");
    int deathLink = SoundLink(root, death, "death sound play");

    // Each root controller index is matched to the first role whose slot equals it, and an index
    // no role claims falls back to STAND. For kind 6 both SHOOT and WALK_SHOOT are slot 2, so
    // index 2 gets SHOOT; index 3 is GIBBED and 4 is DEAD.
    for (int index = 0; index < spec.controllers; ++index) {
        int role = STAND;
        while (role < ROLES && slots[role] != index)
            ++role;
        if (role == ROLES)
            role = STAND;
        // Must match BodyController's lengths, so the root and body controllers end together.
        const double lengths[ROLES] = {2.0, 1.0, 0.8, 0.8, 1.0, 1.0, 1.2, 1.0, 0.6, 0.6, 0.6};
        ILinkController *c = AddController(root, kRoleNames[role], lengths[role]);
        // Nested model 0 is the body part, the first model added to root; it plays the body
        // controller of the same role.
        c->SetChildActiveController(0, role);
        // Attack and shoot roles sound the attack cry from time 0, DYING sounds the death cry, and
        // every other role keeps both at -1.
        bool cries = role == ATTACK || role == WALK_ATTACK || role == SHOOT || role == WALK_SHOOT;
        Constant(c, attackLink, 0, D(cries ? 0 : -1));
        Constant(c, deathLink, 0, D(role == DYING ? 0 : -1));
    }
    // Slot 0 is STAND in every row of kSlots, so each monster starts standing.
    root->SetActiveController(0);
    bool ok = WriteModel(root, out + "\\" + spec.path, error);
    root->Release();
    return ok;
}

// ---- Player -------------------------------------------------------------------------------------

// The first-person weapon models, each a part of the player model at the right hand. The player
// looks along +z (the first-person pass draws the model in front of the eye there); each weapon is
// shaped along -z from its grip, as the items made from it expect, and turned half round at rest
// so that it points ahead.
struct Weapon
{
    Part part;
};

// Each case draws the weapon at the same index in BuildPlayer's table (0 knife through 6 plasma
// gun), and any other index draws the annihilator. Parts run along -z from the grip near z = 0.
void BuildWeaponShape(IModel *m, int weapon)
{
    uint32_t metal = Rgb(110, 115, 125), dark = Rgb(40, 40, 45), wood = Rgb(110, 70, 40);
    switch (weapon) {
    case 0:
        AddBox(m, "blade", VERTEX3D(0, 0, -0.2), VECTOR3D(0.03, 0.06, 0.3), Rgb(200, 205, 215));
        AddBox(m, "grip", VERTEX3D(0, 0, 0.02), VECTOR3D(0.04, 0.05, 0.14), wood);
        break;
    case 1:
        AddBox(m, "slide", VERTEX3D(0, 0.04, -0.1), VECTOR3D(0.05, 0.06, 0.28), dark);
        AddBox(m, "grip", VERTEX3D(0, -0.05, 0.0), VECTOR3D(0.045, 0.13, 0.07), wood);
        break;
    case 2:
        AddCylinder(m, "barrel", VERTEX3D(0, 0.03, -0.3), 0.03, 0.7, metal);
        AddBox(m, "stock", VERTEX3D(0, -0.02, 0.15), VECTOR3D(0.07, 0.1, 0.35), wood);
        break;
    case 3:
        AddBox(m, "barrel", VERTEX3D(0, 0.03, -0.35), VECTOR3D(0.03, 0.03, 0.8), dark);
        AddCylinder(m, "scope", VERTEX3D(0, 0.1, -0.15), 0.03, 0.25, metal);
        AddBox(m, "stock", VERTEX3D(0, -0.02, 0.15), VECTOR3D(0.06, 0.1, 0.3), wood);
        break;
    case 4:
        // Six barrels on a circle of radius 0.04 round the axis, 60 degrees (pi / 3) apart.
        for (int i = 0; i < 6; ++i) {
            double a = i * 3.14159265 / 3;
            AddBox(m, "barrel", VERTEX3D(0.04 * std::cos(a), 0.04 * std::sin(a), -0.3), VECTOR3D(0.025, 0.025, 0.6),
                   metal);
        }
        AddBox(m, "body", VERTEX3D(0, 0, 0.05), VECTOR3D(0.14, 0.14, 0.25), dark);
        break;
    case 5:
        AddBox(m, "tube", VERTEX3D(0, 0.02, -0.2), VECTOR3D(0.12, 0.12, 0.8), Rgb(70, 90, 60));
        AddBox(m, "grip", VERTEX3D(0, -0.1, 0.0), VECTOR3D(0.05, 0.12, 0.07), dark);
        break;
    case 6:
        AddBox(m, "body", VERTEX3D(0, 0, -0.1), VECTOR3D(0.1, 0.1, 0.45), Rgb(60, 60, 90));
        AddSphere(m, "core", VERTEX3D(0, 0.07, -0.15), 0.05, Rgb(80, 160, 255));
        break;
    default:
        AddBox(m, "body", VERTEX3D(0, 0, -0.1), VECTOR3D(0.16, 0.16, 0.5), Rgb(60, 20, 70));
        AddSphere(m, "core", VERTEX3D(0, 0, -0.4), 0.1, Rgb(255, 60, 255));
        break;
    }
}

// Weapon part controllers: 0 idle, 1 fire (recoil), 2 draw (rises), 3 reload (dips), 4 holster.
void WeaponControllers(const Part &part)
{
    // BuildPlayer selects these by their creation index as a pose, so the order idle, fire, draw,
    // reload, holster must stay as it is.
    VERTEX3D r = part.rest;
    ILinkController *idle = AddController(part.model, "idle", 1.0);
    Rest(part, idle);
    Swing(idle, part.centre, 1, r.y, 0.005, 1.0);
    ILinkController *fire = AddController(part.model, "fire", 0.2);
    Rest(part, fire);
    Linear(fire, part.centre, 2, D(r.z), {{0.05, D(r.z - 0.08)}}, D(r.z));   // back towards the eye
    Linear(fire, part.tilt, 0, D(0), {{0.05, D(-8)}}, D(0));
    ILinkController *draw = AddController(part.model, "draw", 0.4);
    Rest(part, draw);
    // Draw rises from 0.35 below rest to rest over the 0.4 s run.
    Linear(draw, part.centre, 1, D(r.y - 0.35), {}, D(r.y));
    ILinkController *reload = AddController(part.model, "reload", 1.0);
    Rest(part, reload);
    // Reload dips 0.15 and tips 25 degrees between 0.3 s and 0.7 s, holding the pose in between.
    Linear(reload, part.centre, 1, D(r.y), {{0.3, D(r.y - 0.15)}, {0.7, D(r.y - 0.15)}}, D(r.y));
    Linear(reload, part.tilt, 0, D(0), {{0.3, D(25)}, {0.7, D(25)}}, D(0));
    ILinkController *holster = AddController(part.model, "holster", 0.3);
    Rest(part, holster);
    // Holster sinks 0.35 below rest over 0.3 s, the reverse of draw.
    Linear(holster, part.centre, 1, D(r.y), {}, D(r.y - 0.35));
}

bool BuildPlayer(Engine &engine, const std::string &out, std::string &error)
{
    // Builds collisions (nested model 0), the splash (1) and one hidden Part per weapon name (2
    // on), then root controllers that each run one weapon in one pose.
    IModel *root = engine.NewModel("This Player");
    // The player's centre is the eye; the body reaches 1.6 units below it.
    IModel *c = AddModel(root, "collisions");
    // Centred at -0.7 and 1.8 tall, the box runs from -1.6 to 0.2: the body below the eye plus 0.2
    // above it.
    HideSolid(AddBox(c, "environment box", VERTEX3D(0, -0.7, 0), VECTOR3D(0.6, 1.8, 0.6), 0xFF00FF00));
    // The dead box spans -1.6 to -1.1, a slab on the floor.
    HideSolid(AddBox(c, "dead environment box", VERTEX3D(0, -1.35, 0), VECTOR3D(0.6, 0.5, 0.6), 0xFF00FF00));
    HideSolid(AddCylinder(c, "strike cylinder body", VERTEX3D(0, -0.9, 0), 0.3, 1.4, 0xFF0000FF));
    HideSolid(AddCylinder(c, "strike cylinder head", VERTEX3D(0, 0, 0), 0.2, 0.4, 0xFF0000FF));
    HideSolid(AddCylinder(c, "dead strike cylinder", VERTEX3D(0, -1.35, 0), 0.35, 0.5, 0xFF0000FF));
    HideSolid(AddSphere(c, "strike start sphere", VERTEX3D(0.15, -0.15, 0), 0.05, 0xFFFF0000));
    const VERTEX3D quad[4] = {VERTEX3D(-0.2, -1.2, -0.2), VERTEX3D(0.2, -1.2, -0.2), VERTEX3D(0.2, -1.2, 0.2),
                              VERTEX3D(-0.2, -1.2, 0.2)};
    IDWORDProperty *state = nullptr;
    // Render state 0 keeps the liquid quad from being drawn.
    AddQuad(c, "liquid quad", quad, 0xFF00FFFF)->GetRenderState(&state);
    state->SetValue(0);

    Splash(root, Rgb(150, 10, 10));

    std::vector<Part> weapons;
    for (size_t w = 0; w < WeaponNames().size(); ++w) {
        // Every weapon shares the rest point right of, below and ahead of the eye, turned 180
        // degrees about y.
        Part part = AddPart(root, WeaponNames()[w], VERTEX3D(0.22, -0.25, 0.45), 180);
        // Sets the state link's default from shown (1, set by AddPart) to 0, so each weapon starts
        // hidden; the link reference from GetPropertyLink is released once set.
        DWORD hidden = 0;
        IPropertyLink *link = nullptr;
        part.model->GetPropertyLink(static_cast<UINT>(part.state), &link);
        link->SetDefaultValue(&hidden);
        link->SetValue(nullptr);
        link->Release();
        BuildWeaponShape(part.model, static_cast<int>(w));
        WeaponControllers(part);
        weapons.push_back(part);
    }

    // Controller -> (weapon, weapon part controller); weapon -1 for the no-weapon pose.
    struct Entry
    {
        const char *name;
        // weapon indexes the weapons vector; pose is a WeaponControllers index (0 idle, 1 fire, 2
        // draw, 3 reload, 4 holster).
        int weapon, pose;
        double length;
    };
    // A controller's position in this table is its root controller index, so "dead", with weapon
    // -1, is controller 0.
    const Entry table[kPlayerControllers] = {
        {"dead", -1, 0, 1.0},
        {"knife draw", 0, 2, 0.4}, {"knife idle", 0, 0, 1.0}, {"knife attack", 0, 1, 0.5}, {"knife holster", 0, 4, 0.3},
        {"pistol draw", 1, 2, 0.4}, {"pistol idle", 1, 0, 1.0}, {"pistol fire", 1, 1, 0.3}, {"pistol reload", 1, 3, 1.2},
        {"pistol holster", 1, 4, 0.3},
        {"shotgun draw", 2, 2, 0.5}, {"shotgun idle", 2, 0, 1.0}, {"shotgun fire", 2, 1, 0.8},
        {"shotgun reload start", 2, 3, 0.3}, {"shotgun first shell", 2, 3, 0.4}, {"shotgun next shell", 2, 3, 0.4},
        {"shotgun reload end", 2, 3, 0.3}, {"shotgun holster", 2, 4, 0.3},
        {"sniper draw", 3, 2, 0.5}, {"sniper idle", 3, 0, 1.0}, {"sniper fire", 3, 1, 1.0}, {"sniper reload", 3, 3, 1.5},
        {"sniper holster", 3, 4, 0.3},
        {"minigun draw", 4, 2, 0.5}, {"minigun idle", 4, 0, 1.0}, {"minigun spin up", 4, 0, 0.4},
        {"minigun fire", 4, 1, 0.1}, {"minigun spin down", 4, 0, 0.4}, {"minigun holster", 4, 4, 0.3},
        {"rocket launcher draw", 5, 2, 0.5}, {"rocket launcher idle", 5, 0, 1.0}, {"rocket launcher fire", 5, 1, 0.9},
        {"rocket launcher reload", 5, 3, 1.5}, {"rocket launcher holster", 5, 4, 0.3},
        {"plasma gun draw", 6, 2, 0.4}, {"plasma gun idle", 6, 0, 1.0}, {"plasma gun fire", 6, 1, 0.15},
        {"plasma gun holster", 6, 4, 0.3},
        {"annihilator draw", 7, 2, 0.6}, {"annihilator idle", 7, 0, 1.0}, {"annihilator fire", 7, 1, 2.5},
        {"annihilator holster", 7, 4, 0.4},
    };
    for (const Entry &e : table) {
        ILinkController *controller = AddController(root, e.name, e.length);
        // The collisions and splashing models are nested models 0 and 1; the weapons follow.
        for (size_t w = 0; w < weapons.size(); ++w)
            controller->SetChildActiveController(static_cast<UINT>(w + 2), static_cast<int>(w) == e.weapon ? e.pose : -1);
    }
    // Controller 0 is "dead", the pose the player model starts in.
    root->SetActiveController(0);
    bool ok = WriteModel(root, out + "\\" + kPlayerPath, error);
    root->Release();
    return ok;
}

bool BuildPlayerResource(Engine &engine, const std::string &out, std::string &error)
{
    // Holds only sounds: entry i is named names[i] and made by PlayerSound(i). Only entry 13,
    // "submerged loop", passes true as AddSound's fourth argument.
    IModel *root = engine.NewModel("RESOURCE Player");
    const char *names[kPlayerSounds] = {"landing",     "pain 1",    "pain 2",     "pain 3",          "heavy pain 1",
                                        "heavy pain 2", "lava pain", "jump 1",     "jump 2",          "swim 1",
                                        "swim 2",      "swim 3",    "splash",     "submerged loop",  "submerged pain",
                                        "gasp"};
    for (int i = 0; i < kPlayerSounds; ++i)
        AddSound(root, names[i], PlayerSound(i), i == 13);
    bool ok = WriteModel(root, out + "\\" + kPlayerResourcePath, error);
    root->Release();
    return ok;
}

// ---- Strikes ------------------------------------------------------------------------------------

bool BuildStrike(Engine &engine, const std::string &out, size_t kind, std::string &error)
{
    // Three links drive the strike: core render state starts at 3, flash state at 0, flash radius
    // at r. The controllers flight (0), impact (1) and launch (2) set them and the two sound
    // links.
    const StrikeSpec &spec = Strikes()[kind];
    IModel *root = engine.NewModel("strike");
    // The game scales a strike by its file scale x 2000 / scene size: 0.001 gives one game unit.
    SetScale(root, 0.001);
    double r = spec.radius;
    DWORD shown = 3, hidden = 0;
    int coreState = AddLink(root, TC_DWORD, "core render state", &shown);
    int flashState = AddLink(root, TC_DWORD, "flash render state", &hidden);
    int flashRadius = AddLink(root, TC_DOUBLE, "flash radius", &r);
    // Binds the six face states of a box, or the one state of a sphere, to the link; other objects
    // stay unbound. Each QueryInterface reference is released after binding.
    auto bindStates = [&](IRenderObject *object, int link) {
        IBox *box = nullptr;
        ISphere *sphere = nullptr;
        IDWORDProperty *state = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_IBox, reinterpret_cast<void **>(&box)))) {
            for (DWORD f = 0; f < 6; ++f)
                if (SUCCEEDED(box->GetRenderState(f, &state)))
                    Bind(state, link);
            box->Release();
        } else if (SUCCEEDED(object->QueryInterface(IID_ISphere, reinterpret_cast<void **>(&sphere)))) {
            if (SUCCEEDED(sphere->GetRenderState(&state)))
                Bind(state, link);
            sphere->Release();
        }
    };
    // The shaft is 3 r long along z for kind 5 and 8 r for kinds 0 and 6, so a rocket's shaft ends
    // at +4 r and its exhaust at +4.5 r sits just behind it.
    if (kind == 0 || kind == 5 || kind == 6) {
        // Arrow, bullet, rocket: long along the flight axis (-z).
        bindStates(AddBox(root, "shaft", VERTEX3D(0, 0, 0), VECTOR3D(r, r, r * (kind == 5 ? 3 : 8)), spec.colour),
                   coreState);
        if (kind == 6)
            bindStates(AddSphere(root, "exhaust", VERTEX3D(0, 0, r * 4.5), r * 0.8, Rgb(255, 160, 40)), coreState);
    } else {
        bindStates(AddSphere(root, "core", VERTEX3D(0, 0, 0), r, spec.colour), coreState);
        // Kind 3 gets two red eyes on the front (-z) of its core.
        if (kind == 3) {
            bindStates(AddSphere(root, "eye", VERTEX3D(-r * 0.35, r * 0.2, -r * 0.8), r * 0.2, Rgb(255, 0, 0)), coreState);
            bindStates(AddSphere(root, "eye", VERTEX3D(r * 0.35, r * 0.2, -r * 0.8), r * 0.2, Rgb(255, 0, 0)), coreState);
        }
    }
    // The flash takes the strike's colour with the top byte forced to 0xFF; its three radii all
    // bind to flashRadius below.
    ISphere *flash = AddSphere(root, "impact flash", VERTEX3D(0, 0, 0), r, (spec.colour & 0x00FFFFFF) | 0xFF000000);
    bindStates(flash, flashState);
    for (DWORD i = 0; i < 3; ++i) {
        IDOUBLEProperty *radius = nullptr;
        flash->GetRadius(i, &radius);
        Bind(radius, flashRadius);
    }
    IModel *collisions = AddModel(root, "collisions");
    // The strike's collision sphere has the same radius as its core.
    HideSolid(AddSphere(collisions, "strike sphere", VERTEX3D(0, 0, 0), r, 0xFF0000FF));

    IKavroEngineSoundBuffer *launch = AddSound(root, "launch", StrikeSound(static_cast<int>(kind), false));
    IKavroEngineSoundBuffer *impact = AddSound(root, "impact", StrikeSound(static_cast<int>(kind), true));
    int launchLink = SoundLink(root, launch, "launch sound play");
    int impactLink = SoundLink(root, impact, "impact sound play");

    ILinkController *flight = AddController(root, "flight", 1.0);
    Constant(flight, coreState, 0, I(3));
    Constant(flight, flashState, 0, I(0));
    Constant(flight, launchLink, 0, D(-1));
    Constant(flight, impactLink, 0, D(-1));
    ILinkController *hit = AddController(root, "impact", 0.4);
    Constant(hit, coreState, 0, I(0));
    Constant(hit, flashState, 0, I(3));
    // Impact hides the core, shows the flash and grows it from r to 4 r, or 10 r for kind 8, over
    // 0.4 s; r = 0.1 grows to 0.4.
    Linear(hit, flashRadius, 0, D(r), {}, D(r * (kind == 8 ? 10 : 4)));
    Constant(hit, launchLink, 0, D(-1));
    Constant(hit, impactLink, 0, D(0));
    ILinkController *start = AddController(root, "launch", 0.1);
    Constant(start, coreState, 0, I(3));
    Constant(start, flashState, 0, I(0));
    // The launch sound plays only in the "launch" controller, the impact sound only in "impact".
    Constant(start, launchLink, 0, D(0));
    Constant(start, impactLink, 0, D(-1));
    bool ok = WriteModel(root, out + "\\" + spec.path, error);
    root->Release();
    return ok;
}

// ---- Items --------------------------------------------------------------------------------------

bool BuildItem(Engine &engine, const std::string &out, size_t index, std::string &error)
{
    // The shape follows the path text: "Health" or "Armor" are checked first; otherwise indices 0
    // to 5 are power-ups and the rest ammunition crates.
    const ItemSpec &spec = ItemModels()[index];
    std::string path = spec.path;
    IModel *root = engine.NewModel("item");
    // Adds a glare sized size on each axis; when no object comes back, or it has no IGlare
    // interface, nothing is set and each reference taken is released.
    auto glare = [&](uint32_t colour, double size) {
        IRenderObject *object = nullptr;
        AddAdvancedObject(root, TC_GLARE, &object);
        IGlare *g = nullptr;
        if (object && SUCCEEDED(object->QueryInterface(IID_IGlare, reinterpret_cast<void **>(&g)))) {
            ICOLORREFProperty *c = nullptr;
            g->GetColor(&c);
            c->SetValue(colour);
            IVECTOR3DProperty *d = nullptr;
            g->GetDimensions(&d);
            VECTOR3D dims(size, size, size);
            d->SetValue(&dims);
            g->Release();
        }
        if (object)
            object->Release();
    };
    if (path.find("Health") != std::string::npos) {
        AddBox(root, "cross", VERTEX3D(0, 0, 0), VECTOR3D(0.5, 0.16, 0.16), Rgb(220, 20, 20));
        AddBox(root, "cross", VERTEX3D(0, 0, 0), VECTOR3D(0.16, 0.5, 0.16), Rgb(220, 20, 20));
        glare(Rgb(255, 60, 60, 128), 0.6);
    } else if (path.find("Armor") != std::string::npos) {
        // The plate is textured metal and drawn white so the texture's own colour shows.
        int plate = AddTexture(root, MakeTexture(TEX_METAL, 0x5080FFFF), false, "armor plate");
        AddBox(root, "plate", VERTEX3D(0, 0, 0), VECTOR3D(0.5, 0.6, 0.15), 0xFFFFFFFF, plate);
        AddBox(root, "collar", VERTEX3D(0, 0.32, 0), VECTOR3D(0.3, 0.06, 0.18), Rgb(60, 60, 70));
    } else if (index < 6) {
        // The six power-ups: an orb of their own colour in a ring.
        const uint32_t colours[6] = {Rgb(160, 60, 220), Rgb(60, 60, 200, 140), Rgb(255, 220, 60),
                                     Rgb(255, 40, 0), Rgb(255, 120, 0), Rgb(60, 220, 80)};
        AddSphere(root, "orb", VERTEX3D(0, 0, 0), 0.25, colours[index]);
        AddCylinder(root, "ring", VERTEX3D(0, 0, 0), 0.35, 0.04, Rgb(200, 200, 210));
        // The mask keeps only the high bit of the colour's top byte, so 0xFF there becomes 0x80.
        glare(colours[index] & 0x80FFFFFF, 0.8);
    } else {
        // Ammunition: a crate with a band of the ammunition's colour.
        const uint32_t bands[9] = {0, 0, Rgb(200, 180, 60), Rgb(200, 40, 40), Rgb(60, 160, 220), Rgb(220, 200, 80),
                                   Rgb(100, 120, 80), Rgb(80, 160, 255), Rgb(255, 60, 255)};
        // Read at index - 6, so crates run from index 6 up to 14.
        int wood = AddTexture(root, MakeTexture(TEX_WOOD), false, "crate");
        AddBox(root, "crate", VERTEX3D(0, 0, 0), VECTOR3D(0.4, 0.3, 0.3), 0xFFFFFFFF, wood);
        AddBox(root, "band", VERTEX3D(0, 0, 0), VECTOR3D(0.42, 0.08, 0.32), bands[index - 6]);
    }
    bool ok = WriteModel(root, out + "\\" + path, error);
    root->Release();
    return ok;
}

bool BuildItemsResource(Engine &engine, const std::string &out, std::string &error)
{
    // One pickup sound per category, entry i made by PickupSound(i).
    IModel *root = engine.NewModel("RESOURCE Items");
    const char *names[kItemCategories] = {"small health", "large health", "mega health", "armour",
                                          "weapon",       "ammunition",   "time warp",   "invisibility",
                                          "invulnerability", "ultra-damage", "frantic monsters", "hazard shield"};
    for (int i = 0; i < kItemCategories; ++i)
        AddSound(root, names[i], PickupSound(i));
    bool ok = WriteModel(root, out + "\\" + kItemsResourcePath, error);
    root->Release();
    return ok;
}

// ---- Trees --------------------------------------------------------------------------------------

// A tree of the kind (0 broadleaved, 1 coniferous, 2 dead coniferous) built into the model: the
// trunk, a swaying crown, and with collisions the trunk's collision shape.
void BuildTreeShape(IModel *root, int kind, bool withCollisions)
{
    // Dead conifers take greyer bark. Heights are 7, 10 and 8 by kind, and the trunk is a cone 0.6
    // height long centred at 0.3 height, tapering to 0.6 trunkR.
    const uint32_t bark = kind == 2 ? Rgb(70, 60, 50) : Rgb(90, 60, 35);
    double height = kind == 0 ? 7 : (kind == 1 ? 10 : 8);
    double trunkR = kind == 0 ? 0.35 : 0.3;
    AddCylinder(root, "trunk", VERTEX3D(0, height * 0.3, 0), trunkR, height * 0.6, bark, -1,
                TC_CYLINDRICSOLID_CONE, trunkR * 0.6);
    // The crown part sits at the origin, so its foliage coordinates are heights above the tree's
    // base.
    Part crown = AddPart(root, "crown", VERTEX3D(0, 0, 0));
    if (kind == 0) {
        const double blobs[5][4] = {{0, 5.5, 0, 2.2}, {1.3, 4.8, 0.4, 1.6}, {-1.2, 4.9, -0.3, 1.7},
                                    {0.2, 4.6, 1.3, 1.5}, {-0.3, 6.6, -0.5, 1.4}};
        for (const auto &b : blobs)
            AddSphere(crown.model, "foliage", VERTEX3D(b[0], b[1], b[2]), b[3], Rgb(40, 100, 35));
    } else if (kind == 1) {
        // Four cones 2.6 tall stacked 1.7 apart, their radii shrinking 2.4, 1.9, 1.4, 0.9.
        for (int i = 0; i < 4; ++i)
            AddCylinder(crown.model, "foliage", VERTEX3D(0, 3.2 + i * 1.7, 0), 2.4 - i * 0.5, 2.6, Rgb(25, 70, 40), -1,
                        TC_CYLINDRICSOLID_CONE, 0.2);
    } else {
        // Branches alternate sides: odd i centres a branch at +len / 2 so it reaches right from
        // the trunk, even i to the left. z cycles -0.3, 0, 0.3, and lengths shrink 2.2, 1.85, 1.5,
        // 1.15, 0.8.
        for (int i = 0; i < 5; ++i) {
            double y = 3 + i * 1.0, len = 2.2 - i * 0.35;
            AddBox(crown.model, "branch", VERTEX3D(i % 2 ? len * 0.5 : -len * 0.5, y, (i % 3 - 1) * 0.3),
                   VECTOR3D(len, 0.12, 0.12), bark);
        }
    }
    ILinkController *sway = AddController(crown.model, "sway", 4.0);
    Rest(crown, sway);
    // The crown tips 2 degrees (0.8 for dead trees) at 1 s and back the other way at 3 s over a 4
    // s cycle.
    Linear(sway, crown.tilt, 0, D(0), {{1.0, D(kind == 2 ? 0.8 : 2.0)}, {3.0, D(kind == 2 ? -0.8 : -2.0)}}, D(0));
    // The crown is the tree's first nested model, so root controller 0 plays its sway; collisions
    // are added after, leaving that index unchanged.
    ILinkController *root0 = AddController(root, "sway", 4.0);
    root0->SetChildActiveController(0, 0);
    if (withCollisions) {
        IModel *c = AddModel(root, "collisions");
        HideSolid(AddCylinder(c, "trunk", VERTEX3D(0, height * 0.3, 0), trunkR, height * 0.6, bark));
    }
}

bool BuildTree(Engine &engine, const std::string &out, int kind, std::string &error)
{
    // Each Trees() entry pairs the model's name with its output path.
    IModel *root = engine.NewModel(Trees()[static_cast<size_t>(kind)].first.c_str());
    BuildTreeShape(root, kind, true);
    root->SetActiveController(0);
    bool ok = WriteModel(root, out + "\\" + Trees()[static_cast<size_t>(kind)].second, error);
    root->Release();
    return ok;
}

// ---- Shader library -----------------------------------------------------------------------------

bool BuildShaders(Engine &engine, const std::string &out, std::string &error)
{
    IModel *root = engine.NewModel("RESOURCE Shaders");
    // The vertex program transforms each position by the model-view-projection matrix and passes
    // colour and texture coordinates through; the fragment program multiplies the colour by the
    // texture sample.
    const char *vertex =
        "void main(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0,\n"
        "          uniform float4x4 modelViewProj : state.matrix.mvp,\n"
        "          out float4 oPosition : POSITION, out float4 oColour : COLOR0, out float2 oUv : TEXCOORD0)\n"
        "{\n"
        "    oPosition = mul(modelViewProj, position);\n"
        "    oColour = colour;\n"
        "    oUv = uv;\n"
        "}\n";
    const char *fragment =
        "void main(float4 colour : COLOR0, float2 uv : TEXCOORD0, uniform sampler2D map : TEXUNIT0,\n"
        "          out float4 oColour : COLOR)\n"
        "{\n"
        "    oColour = colour * tex2D(map, uv);\n"
        "}\n";
    IKavroEngineShader *shader = nullptr;
    // Each shader is named and filled only when AddShader succeeds and hands one back; otherwise
    // it is skipped and the file is still written.
    if (SUCCEEDED(AddShader(root, TC_VERTEXSHADER, &shader)) && shader) {
        SetName(shader, "Dynamic Shadows Vertex");
        shader->SetProgramCode(SHADERCODE_PROGRAM, vertex, FALSE);
        shader->Release();
    }
    if (SUCCEEDED(AddShader(root, TC_FRAGMENTSHADER, &shader)) && shader) {
        SetName(shader, "Dynamic Shadows Fragment");
        shader->SetProgramCode(SHADERCODE_PROGRAM, fragment, FALSE);
        shader->Release();
    }
    bool ok = WriteModel(root, out + "\\" + kShadersPath, error);
    root->Release();
    return ok;
}

// ---- Logo ---------------------------------------------------------------------------------------

bool BuildLogo(Engine &engine, const std::string &out, std::string &error)
{
    // Drawn in normalised device coordinates: the maker's mark grows out of the dark.
    IModel *root = engine.NewModel("Qelmar Logo");
    int mark = AddTexture(root, MakeTexture(TEX_LOGO), false, "Qelmar mark");
    Part logo = AddPart(root, "mark", VERTEX3D(0, 0, 0));
    const VERTEX3D quad[4] = {VERTEX3D(-0.6, -0.3, 0), VERTEX3D(0.6, -0.3, 0), VERTEX3D(0.6, 0.3, 0),
                              VERTEX3D(-0.6, 0.3, 0)};
    AddQuad(logo.model, "mark", quad, 0xFFFFFFFF, Packed(mark, 1));
    // The mark starts at 0.2 scale through its own link; grow takes all three axes to 1.0 at 1.5 s
    // and 1.05 at 3.2 s, and ends at 1.3.
    VECTOR3D small(0.2, 0.2, 0.2);
    IVECTOR3DProperty *scales = nullptr;
    logo.model->GetScales(&scales);
    int scale = AddLink(logo.model, TC_VECTOR3D, "scales", &small);
    Bind(scales, scale);
    ILinkController *grow = AddController(logo.model, "grow", 4.0);
    Rest(logo, grow);
    for (int axis = 0; axis < 3; ++axis)
        Linear(grow, scale, axis, D(0.2), {{1.5, D(1.0)}, {3.2, D(1.05)}}, D(1.3));
    Constant(grow, logo.state, 0, I(1));
    IKavroEngineSoundBuffer *chime = AddSound(root, "Qelmar chime", LogoChime());
    int play = SoundLink(root, chime, "chime play");
    // The root's "Logo" controller runs the mark's grow and holds the chime's play link at 0.1.
    ILinkController *main = AddController(root, "Logo", 4.0);
    main->SetChildActiveController(0, 0);
    Constant(main, play, 0, D(0.1));
    root->SetActiveController(0);
    bool ok = WriteModel(root, out + "\\" + kLogoPath, error);
    root->Release();
    return ok;
}

// ---- Menu scene ---------------------------------------------------------------------------------

bool BuildMenu(Engine &engine, const std::string &out, std::string &error)
{
    IScene *scene = engine.NewScene("Menu");
    IModel *root = nullptr;
    scene->GetRootModel(&root);
    SetName(root, "Menu");
    // One pass of the menu in seconds: the root controller and the camera both last this long, and
    // the inner shots fall at 8, 16 and 24.
    const double period = 32.0;
    int grass = AddTexture(root, MakeTexture(TEX_GRASS, 0x8090A0FF), false, "vale grass");
    int rock = AddTexture(root, MakeTexture(TEX_ROCK, 0x9090A0FF), false, "vale rock");
    int water = AddTexture(root, MakeTexture(TEX_WATER), false, "vale water");
    // The lambda maps column c and row r to x and z by /8 - 1, matching 0.125 steps from -1. A
    // parabola in x shapes the vale, a sine in z ripples it, and cells within 0.12 of x = 0 drop
    // 0.04 for the stream bed: x = 0, z = 0 gives -0.24; x = ±1 gives -0.08 plus the ripple.
    AddGrid(root, "vale floor", 16, 16, -1, -1, 0.125, 0.125,
            [](int c, int r) {
                double x = c / 8.0 - 1, z = r / 8.0 - 1;
                return -0.2 + 0.12 * (x * x) + 0.03 * std::sin(z * 5) - (std::fabs(x) < 0.12 ? 0.04 : 0.0);
            },
            0xFFFFFFFF, grass);
    // The stream lies at -0.23, just above the -0.24 bed, and is 0.24 wide like the lowered
    // channel.
    const VERTEX3D stream[4] = {VERTEX3D(-0.12, -0.23, -1), VERTEX3D(0.12, -0.23, -1), VERTEX3D(0.12, -0.23, 1),
                                VERTEX3D(-0.12, -0.23, 1)};
    AddQuad(root, "stream", stream, 0xFFFFFFFF, water, 8);
    // A fixed seed gives the same scene each run; mountains and trees draw from one stream, so
    // reordering the Range calls moves them all.
    Random random(5);
    // Mountains alternate sides, stepping 0.15 along z from -1 with a little jitter.
    for (int i = 0; i < 14; ++i) {
        double side = i % 2 ? 1 : -1;
        double z = -1 + i * 0.15 + random.Range(-0.05, 0.05);
        double r = random.Range(0.25, 0.45);
        AddCylinder(root, "mountain", VERTEX3D(side * random.Range(0.85, 1.2), 0.1, z), r, random.Range(0.5, 0.9),
                    0xFFFFFFFF, rock, TC_CYLINDRICSOLID_CONE, 0.02);
    }
    AddSphere(root, "moon", VERTEX3D(0.3, 0.9, 1.4), 0.12, Rgb(230, 230, 200));
    // A ruined keep on the far side of the vale.
    int brick = AddTexture(root, MakeTexture(TEX_BRICK, 0x8080A0FF), false, "keep stone");
    AddBox(root, "keep", VERTEX3D(0, -0.02, 0.75), VECTOR3D(0.25, 0.3, 0.2), 0xFFFFFFFF, brick);
    AddCylinder(root, "tower", VERTEX3D(-0.16, 0.05, 0.72), 0.06, 0.45, 0xFFFFFFFF, brick);
    AddCylinder(root, "tower", VERTEX3D(0.16, 0.02, 0.72), 0.05, 0.38, 0xFFFFFFFF, brick);
    // Trees alternate sides along the vale; i = 2 and 5 are dead conifers, the rest living ones,
    // built without collisions.
    for (int i = 0; i < 8; ++i) {
        double side = i % 2 ? 1 : -1;
        IModel *tree = AddModel(root, "vale tree", VERTEX3D(side * random.Range(0.25, 0.6), -0.17, -0.8 + i * 0.2),
                                0.025);
        BuildTreeShape(tree, i % 3 == 2 ? 2 : 1, false);
    }
    IKavroEngineSoundBuffer *music = AddSound(root, "Grimvale Theme", MenuMusic(), true, 0);
    music->SetClampTime(1);
    ILinkController *main = AddController(root, "Menu", period);
    // The eight trees are the only nested models of root, so models 0 to 7 each run their sway
    // controller.
    for (int i = 0; i < 8; ++i)
        main->SetChildActiveController(static_cast<UINT>(i), 0);
    root->SetActiveController(0);
    // Releases the reference GetRootModel returned; the scene is still used below.
    root->Release();

    ICamera *camera = nullptr;
    scene->AddCamera(&camera);
    SetName(camera, "Menu Camera");
    camera->SetTotalTime(period);
    CameraPerspective perspective = {60, 4.0 / 3.0, 0.01, 10, 1, 1};
    camera->SetPerspective(&perspective);
    // Position holds x, y, z, then turn and tilt in degrees; every shot shares the lens set in
    // perspective.
    auto shot = [&](double x, double y, double z, double turn, double tilt) {
        CameraShot s = {};
        s.Fov = 60;
        s.Aspect = 4.0 / 3.0;
        s.Near = 0.01;
        s.Far = 10;
        s.Position[0] = x;
        s.Position[1] = y;
        s.Position[2] = z;
        s.Position[3] = turn;
        s.Position[4] = tilt;
        s.SmoothFactor = 0.5;
        return s;
    };
    // The camera starts at the near end of the vale looking down 5 degrees; the last shot repeats
    // it so each pass ends where it began.
    CameraShot first = shot(0, 0.05, -0.9, 0, -5);
    camera->SetFirstShot(&first);
    // Rows are time, x, y, z, turn, tilt: at 8 s the camera moves to x = 0.15 turned 15, at 16 s
    // to the centre, at 24 s to the mirrored side.
    const double inner[3][6] = {{8, 0.15, 0.1, -0.5, 15, -8}, {16, 0, 0.15, 0.1, 0, -3}, {24, -0.15, 0.1, -0.5, -15, -8}};
    for (const auto &p : inner) {
        CameraInnerShot s;
        // Fills the CameraShot part of the inner shot, then sets its time.
        static_cast<CameraShot &>(s) = shot(p[1], p[2], p[3], p[4], p[5]);
        s.Time = p[0];
        camera->AddInnerShot(&s);
    }
    camera->SetLastShot(&first);
    camera->SetSmooth(1);
    camera->Release();
    scene->SetActiveCamera(0);
    FogSettings fog = {FOG_OPENGL, FOG_LINEAR, {10, 12, 24, 255}, 0.6, 2.5, 0.5};
    scene->SetFogSettings(&fog);
    bool ok = WriteScene(scene, out + "\\" + kMenuPath, error);
    scene->Release();
    return ok;
}

} // namespace

bool GenerateModels(const std::string &output, std::string &error)
{
    // Builds every file in a fixed order and stops at the first failure: the && chain and the ok
    // test in each loop skip all later builds, and error is left as the failing builder set it.
    Engine engine;
    // Without an engine nothing can be built, so none of the builders run.
    if (!engine.Ok()) {
        error = "no engine factory";
        return false;
    }
    bool ok = BuildLogo(engine, output, error) && BuildMenu(engine, output, error) &&
              BuildPlayer(engine, output, error) && BuildPlayerResource(engine, output, error) &&
              BuildItemsResource(engine, output, error) && BuildShaders(engine, output, error);
    for (int kind = 0; ok && kind < 3; ++kind)
        ok = BuildTree(engine, output, kind, error);
    for (size_t kind = 0; ok && kind < Monsters().size(); ++kind)
        ok = BuildMonster(engine, output, kind, error);
    for (size_t kind = 0; ok && kind < Strikes().size(); ++kind)
        ok = BuildStrike(engine, output, kind, error);
    for (size_t index = 0; ok && index < ItemModels().size(); ++index)
        ok = BuildItem(engine, output, index, error);
    return ok;
}

} // namespace content
