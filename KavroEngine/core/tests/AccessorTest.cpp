// The exported property accessors: results and message texts in one table.
#include "TestClasses.h"

#include <functional>

class Accessors : public EngineTest
{
};

TEST_F(Accessors, ResultsAndMessages)
{
    CTestPrimitive *p = NewPrimitive();
    p->m_Position.AssignValue(VERTEX3D(1, 2, 3));
    p->m_Direction.AssignValue(VECTOR3D(4, 5, 6));
    p->m_Vertices[0].AssignValue(VERTEX3DC(7, 8, 9, 0x11223344));
    p->m_Textured.AssignValue(VERTEX3DT(10, 11, 12, 0.25, 0.5));
    p->m_Full.AssignValue(VERTEX3DCT(13, 14, 15, 0x55667788, 0.75, 1.0));
    p->m_TexCoord.AssignValue(TEXCOORD(0.125, 0.625));
    p->m_Color.AssignValue(0xCAFEBABE);

    IProperty *vertex = &p->m_Position, *vector = &p->m_Direction, *coloured = &p->m_Vertices[0];
    IProperty *textured = &p->m_Textured, *full = &p->m_Full, *uv = &p->m_TexCoord, *colour = &p->m_Color;
    IProperty *none = nullptr;

    // Each row is one accessor call with its expected return value and the single message it must
    // log.
    struct Row
    {
        const char *what;
        std::function<double()> call;
        double result;
        const char *message;   // "" for none
    };
    // Set calls follow the get calls, so every getter sees the values assigned above. The checks
    // after the loop then show which set calls took effect.
    const Row rows[] = {
        {"get_x vertex", [&] { return get_x(vertex); }, 1, ""},
        {"get_y vector", [&] { return get_y(vector); }, 5, ""},
        {"get_z full", [&] { return get_z(full); }, 15, ""},
        {"get_x colour", [&] { return get_x(colour); }, 0, "get_x() wrong property type"},
        {"get_y null", [&] { return get_y(none); }, 0, "get_y() piProperty == NULL"},
        {"get_v_coord 1 coloured", [&] { return get_v_coord(coloured, 1); }, 8, ""},
        {"get_v_coord 1 textured", [&] { return get_v_coord(textured, 1); }, 11, ""},
        {"get_v_coord 3", [&] { return get_v_coord(vertex, 3); }, 0, ""},
        {"get_u textured", [&] { return get_u(textured); }, 0.25, ""},
        {"get_v texcoord", [&] { return get_v(uv); }, 0.625, ""},
        {"get_u vertex", [&] { return get_u(vertex); }, 0, "get_u() wrong property type"},
        {"get_color full", [&] { return static_cast<double>(get_color(full)); }, 0x55667788, ""},
        {"get_color colour", [&] { return static_cast<double>(get_color(colour)); }, 0xCAFEBABE, ""},
        {"get_color vector", [&] { return static_cast<double>(get_color(vector)); }, 0, "get_color() wrong property type"},
        {"set_x vector", [&] { return static_cast<double>(set_x(vector, -4)); }, 1, ""},
        {"set_z texcoord", [&] { return static_cast<double>(set_z(uv, 1)); }, 0, "set_z() wrong property type"},
        {"set_v_coord 3", [&] { return static_cast<double>(set_v_coord(vertex, 3, 99)); }, 1, ""},
        {"set_v_coord null", [&] { return static_cast<double>(set_v_coord(none, 0, 1)); }, 0,
         "set_v_coord() piProperty == NULL"},
        {"set_u texcoord", [&] { return static_cast<double>(set_u(uv, 0.5)); }, 1, ""},
        {"set_u vertex", [&] { return static_cast<double>(set_u(vertex, 0.5)); }, 0, "set_u() wrong property type"},
        {"set_color coloured", [&] { return static_cast<double>(set_color(coloured, 0x01)); }, 1, ""},
        {"get_vertex3dc vertex", [&] {
             // Asking a plain vertex for the coloured form yields zeroed fields, so their sum is
             // 0.
             VERTEX3DC v = get_vertex3dc(vertex);
             return v.x + v.y + v.z + v.color;
         }, 0, "get_vertex3dc() wrong property type"},
        {"get_vertex3dct full", [&] { return get_vertex3dct(full).u; }, 0.75, ""},
        {"get_texcoord null", [&] {
             TEXCOORD t = get_texcoord(none);
             return t.u + t.v;
         }, 0, "PROCNAME() piProperty == NULL"},
        {"get_vector3d vertex", [&] { return get_vector3d(vertex).x; }, 0, "PROCNAME() wrong property type"},
        {"set_vertex3dt textured", [&] {
             // The last two arguments are u and v. The check below reads u back as 9.
             VERTEX3DT t(1, 1, 1, 9, 9);
             return static_cast<double>(set_vertex3dt(textured, &t));
         }, 1, ""},
        {"set_vertex3d vector", [&] {
             // This call is refused, and a later check shows the vector's y is still 5.
             VERTEX3D v(0, 0, 0);
             return static_cast<double>(set_vertex3d(vector, &v));
         }, 0, "set_vertex3d() wrong property type"},
    };
    for (const Row &row : rows) {
        // Messages are cleared per row, so each expected text belongs to that call alone.
        m_Messages.Clear();
        EXPECT_EQ(row.call(), row.result) << row.what;
        // Each logged message ends with a newline. A row with no message expects an empty log.
        std::string expected = *row.message ? std::string(row.message) + "\n" : "";
        EXPECT_EQ(m_Messages.Text(), expected) << row.what;
    }

    // What the setters changed, and what they left alone.
    EXPECT_EQ(p->m_Direction.OwnValue().x, -4);
    // set_v_coord wrote to coordinate 3, so x keeps its value.
    EXPECT_EQ(p->m_Position.OwnValue().x, 1);
    EXPECT_EQ(p->m_Position.OwnValue().z, 3);   // set_v_coord 3 was refused by the property
    // From "set_u texcoord". The later set_u(uv, 0.1) comes after this check.
    EXPECT_EQ(p->m_TexCoord.OwnValue().u, 0.5);
    EXPECT_EQ(p->m_Vertices[0].OwnValue().color, 0x01u);
    // Comes from the u field of the VERTEX3DT passed to set_vertex3dt.
    EXPECT_EQ(p->m_Textured.OwnValue().u, 9);
    EXPECT_EQ(p->m_Direction.OwnValue().y, 5);

    // set_u marks the owner changed.
    p->UpdateDrawData();
    // UpdateDrawData runs first, so the flag checked next is attributed to this call.
    set_u(uv, 0.1);
    EXPECT_TRUE(p->IsChanged());

    // The plain forwarders.
    set_int(&p->m_Texture, 12);
    EXPECT_EQ(get_int(&p->m_Texture), 12);
    set_double(&p->m_Size, 0.5);
    EXPECT_EQ(get_double(&p->m_Size), 0.5);
    // The value 3 reads back unchanged, so the bool accessors do not fold it to 1.
    set_bool(&p->m_Flag, 3);
    EXPECT_EQ(get_bool(&p->m_Flag), 3);
    set_dword(&p->m_Count, 0xFFFFFFFF);
    EXPECT_EQ(get_dword(&p->m_Count), 0xFFFFFFFFu);
    // Sets the link of m_Size, which its value accessors leave untouched.
    EXPECT_EQ(set_link(&p->m_Size, 4), S_OK);
    EXPECT_EQ(get_link(&p->m_Size), 4);
    p->Release();
}
