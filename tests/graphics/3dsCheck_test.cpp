/*
 * Builds 3DS files byte by byte and checks two things: model3dsCheck refuses each malformed one
 * with a reason, and load_model_3ds refuses it too and logs that same reason. le and floats write
 * little-endian fields, and chunk wraps a body under a six-byte header. points, faces, mesh, node,
 * track and file nest these into whole models. The fixture gives every test a fresh temporary
 * folder with a data subfolder. Further tests show that the same shapes within bounds pass both
 * steps, and that texture names leading outside regular files in the data folder are not opened.
 */
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/boundedRun.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
// lib3ds defines an ASSERT of its own.
#undef ASSERT
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/3ds/3dsCheck.h"
#include "system/graphics/object/3ds/3dsplay.h"
#include "system/graphics/object/object3d.h"
#include "system/io/io.h"

// 3DS files written chunk by chunk, hostile ones among them: each is refused with its reason
// before lib3ds reads it (lib3ds would loop, recurse or read and write past its arrays on them),
// and a model cannot make the load open anything but regular files in the data folder.

namespace {

// Writes the lowest bytes of value, least significant first: le(0x1234, 2) gives 0x34 then 0x12,
// and any higher bytes beyond the count are dropped.
std::string le(uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; i++) {
        text += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return text;
}

// Copies each float's bits into an integer, so the file holds the float's own bit pattern in
// little-endian order.
std::string floats(std::initializer_list<float> values) {
    std::string text;
    for (float value : values) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        text += le(bits, 4);
    }
    return text;
}

// Names end with one zero byte; std::string(1, '\0') is needed because appending a "\0" literal
// would append nothing.
std::string name(const std::string &text) { return text + std::string(1, '\0'); }

// A chunk whose header claims the length (by default its true one).
std::string chunk(unsigned id, const std::string &body, int64_t claimed = -1) {
    // The length counts the six header bytes, so chunk(id, "abc") claims 9. A claimed value is
    // written as given, which lets cases claim 0, 3 or 0xfffffffa.
    return le(id, 2) + le(claimed < 0 ? static_cast<uint32_t>(6 + body.size()) : static_cast<uint32_t>(claimed), 4) +
        body;
}

// Point indices of one face, each written in two bytes.
struct Face {
    unsigned a, b, c;
};

std::string points(int count) {
    std::string data = le(count, 2);
    for (int i = 0; i < count; i++) {
        // Point i is (i % 2, 0, i / 2), so four points give (0,0,0), (1,0,0), (0,0,1) and (1,0,1).
        data += floats({static_cast<float>(i % 2), 0, static_cast<float>(i / 2)});
    }
    return chunk(0x4110, data);
}

std::string faces(const std::vector<Face> &list, const std::string &parts = "") {
    // A two-byte count comes first, then each face as three point indices and a fourth word of 7;
    // parts go inside the face chunk after the faces.
    std::string data = le(list.size(), 2);
    for (const Face &face : list) {
        data += le(face.a, 2) + le(face.b, 2) + le(face.c, 2) + le(7, 2);
    }
    return chunk(0x4120, data + parts);
}

std::string mesh(const std::string &objectName, const std::string &parts) {
    // The object name comes before the nested chunk that holds the points and faces.
    return chunk(0x4000, name(objectName) + chunk(0x4100, parts));
}

// Two faces over four points with every index in range; most cases build on this mesh.
std::string square() { return mesh("Square", points(4) + faces({{0, 1, 2}, {0, 2, 3}})); }

std::string file(const std::string &mdata, const std::string &kfdata = "") {
    // Two headers wrap the model data, so its first subchunk starts at byte 12; the keyframe part
    // is added only when given.
    return chunk(0x4D4D, chunk(0x3D3D, mdata) + (kfdata.empty() ? "" : chunk(0xB000, kfdata)));
}

// A track chunk: flags, two unused words, the key count and the keys (frame, no tcb values, value).
std::string track(unsigned id, unsigned flags, const std::vector<int> &frames, const std::string &value,
                  int count = -1) {
    // count lets the header claim more keys than frames supplies; each key is its frame, a zero
    // word and then the value bytes.
    std::string data = le(flags, 2) + le(0, 4) + le(0, 4) + le(count < 0 ? frames.size() : count, 4);
    for (int frame : frames) {
        data += le(static_cast<uint32_t>(frame), 4) + le(0, 2) + value;
    }
    return chunk(id, data);
}

std::string node(int id, const std::string &nodeName, unsigned parent, const std::string &tracks = "") {
    // The header holds the name, two zero words and the parent id; every root in these cases gets
    // parent 65535.
    std::string header = name(nodeName) + le(0, 2) + le(0, 2) + le(parent, 2);
    return chunk(0xB002, chunk(0xB030, le(id, 2)) + chunk(0xB010, header) + tracks);
}

// Node 0 is the root and Link i has parent i - 1, so it sits i levels down: deepChain(128) ends at
// level 128, while deepChain(130) puts Link129 past the limit.
std::string deepChain(int depth) {
    std::string nodes = node(0, "Square", 65535);
    for (int i = 1; i <= depth; i++) {
        nodes += node(i, "Link" + std::to_string(i), i - 1);
    }
    return file(square(), nodes);
}

const std::string POSITION = floats({0, 0, 0});

// bytes is the whole file, and reason is a part the check's message must contain.
struct Hostile {
    const char *name;
    std::string bytes;
    const char *reason;
};

std::vector<Hostile> hostileFiles() {
    std::string gradientColours;
    // Four colours, one more than a gradient may have; the within-bounds test builds three.
    for (int i = 0; i < 4; i++) {
        gradientColours += chunk(0x0010, floats({1, 0, 0}));
    }
    // In the first three cases the subchunk sits at byte 12 with only its own six bytes left, so
    // claims of 0, 3 or 0xfffffffa do not fit. In the fourth, the parent holds 3 bytes, fewer than
    // a six-byte header.
    return {
        {"subchunk of length 0", file(chunk(0x3D3E, "", 0)),
         "chunk 0x3d3e at byte 12 claims 0 bytes where 6 are left"},
        {"subchunk of length 3", file(chunk(0x3D3E, "", 3)), "chunk 0x3d3e at byte 12 claims 3 bytes"},
        {"subchunk of length 0xfffffffa", file(chunk(0x3D3E, "", 0xfffffffa)),
         "chunk 0x3d3e at byte 12 claims 4294967290 bytes"},
        {"header cut by its parent", file(std::string("\x3e\x3d\x06", 3)),
         "chunk 0x3d3d at byte 6 ends inside the header of a subchunk"},
        {"main chunk longer than the file", chunk(0x4D4D, chunk(0x3D3D, square()), 5000),
         "its main chunk claims 5000 bytes and the file has"},
        {"not a 3DS file", chunk(0x1234, ""), "it starts with chunk 0x1234"},
        {"face past the points", file(mesh("Square", points(3) + faces({{0, 1, 5}}))),
         "face 0 of mesh 'Square' names point 5 of 3"},
        {"faces without points", file(mesh("Square", faces({{0, 0, 0}}))),
         "face 0 of mesh 'Square' names point 0 of 0"},
        {"point list longer than its chunk", file(mesh("Square", chunk(0x4110, le(500, 2) + floats({0, 0, 0})))),
         "the point list of chunk 0x4110"},
        {"material group past the faces",
         file(mesh("Square", points(3) + faces({{0, 1, 2}}, chunk(0x4130, name("Red") + le(1, 2) + le(7, 2))))),
         "a material group of mesh 'Square' names face 7 of 1"},
        {"object name without its end", file(chunk(0x4000, std::string(80, 'n'))),
         "the object name in chunk 0x4000 at byte 12 does not end within 64 bytes"},
        {"node that is its own parent", file(square(), node(0, "Square", 0)), "node 'Square' is its own ancestor"},
        {"two nodes that are each other's parent", file(square(), node(0, "Square", 1) + node(1, "Box", 0)),
         "node 'Square' is its own ancestor"},
        {"node without a header under itself", file(square(), chunk(0xB002, "")), "node '' is its own ancestor"},
        {"shared node id", file(square(), node(4, "Square", 65535) + node(4, "Box", 65535)),
         "nodes 'Square' and 'Box' share the id 4"},
        {"hierarchy too deep", deepChain(130), "node 'Link129' lies deeper than 128 levels"},
        {"second morph track",
         file(square(),
              node(0, "Square", 65535, track(0xB026, 0, {0}, name("a")) + track(0xB026, 0, {5}, name("b")))),
         "node 'Square' has a second morph track"},
        {"repeating track on one frame", file(square(), node(0, "Square", 65535, track(0xB020, 1, {5, 5}, POSITION))),
         "a track of node 'Square' has keys that cannot be evaluated"},
        {"key frame beyond float precision",
         file(square(), node(0, "Square", 65535, track(0xB020, 0, {0, 1 << 25}, POSITION))),
         "a track of node 'Square' has keys that cannot be evaluated"},
        {"more keys claimed than the track holds",
         file(square(), node(0, "Square", 65535, track(0xB020, 0, {0}, POSITION, 100))), "a key of chunk 0xb020"},
        {"gradient of four colours", file(chunk(0x1300, floats({0.5f}) + gradientColours)),
         "a background gradient has more than three colours"},
    };
}

class Model3dsCheckTest : public ::testing::Test {
  protected:
    std::string directory;

    void SetUp() override {
        directory = makeTempDir();
        // The models are written into data, the folder that texture names must stay within.
        mkdir((directory + "/data").c_str(), 0755);
        setVerbose(0);
        // Each CaptureStdout is paired with GetCapturedStdout, which ends the capture and discards
        // the set-up output.
        testing::internal::CaptureStdout();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        setVerbose(0);
    }

    // Loads the file into a record of its own; the log lands in log. Frees what it loaded.
    bool load(const std::string &path, std::string *log) {
        // A zeroed record, so any field the load does not set reads as zero or null.
        Object3d object = {};
        // Verbose level 1 makes the refusal reach the captured log.
        setVerbose(1);
        testing::internal::CaptureStdout();
        int loaded = load_model_3ds(&object, path.c_str());
        *log = testing::internal::GetCapturedStdout();
        setVerbose(0);
        // The record's parts are freed only when the load succeeded.
        if (loaded) {
            model3dsFree(object.data.file);
            free(object.name);
            free(object.cameraName);
        }
        return loaded != 0;
    }
};

TEST_F(Model3dsCheckTest, HostileFilesAreRefusedWithTheirReasonBeforeLib3dsReadsThem) {
    for (const Hostile &hostile : hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        char reason[256] = "";
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(hostile.bytes.data());
        // A result of 0 means refused; the reason buffer receives the text matched next.
        EXPECT_EQ(model3dsCheck(bytes, hostile.bytes.size(), reason, sizeof(reason)), 0);
        EXPECT_NE(std::string(reason).find(hostile.reason), std::string::npos) << reason;

        std::string path = directory + "/hostile.3ds";
        // The loader must refuse the same bytes and log the check's reason after its own prefix.
        writeFile(path, hostile.bytes);
        std::string log;
        EXPECT_FALSE(load(path, &log));
        EXPECT_NE(log.find("ERROR: Loading of 3DS file '" + path + "' failed. It is refused: " + hostile.reason),
                  std::string::npos)
            << log;
    }
}

// The same shapes within bounds load, so the refusals above are about the bounds.
TEST_F(Model3dsCheckTest, FilesWithinTheBoundsLoad) {
    // Three colours, the limit that the four-colour hostile case goes past.
    std::string gradientColours;
    for (int i = 0; i < 3; i++) {
        gradientColours += chunk(0x0010, floats({1, 0, 0}));
    }
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"meshes only", file(square())},
        {"material group",
         file(mesh("Square", points(3) + faces({{0, 1, 2}}, chunk(0x4130, name("Red") + le(1, 2) + le(0, 2)))))},
        {"hierarchy", file(square(), node(0, "Square", 65535) + node(1, "Box", 0))},
        {"hierarchy at the depth limit", deepChain(128)},
        {"one morph track", file(square(), node(0, "Square", 65535, track(0xB026, 0, {0, 5}, name("a"))))},
        {"repeating track", file(square(), node(0, "Square", 65535, track(0xB020, 1, {0, 5}, POSITION)))},
        {"gradient of three colours", file(chunk(0x1300, floats({0.5f}) + gradientColours) + square())},
        {"chunk id 0 ends the walk", file(square() + chunk(0, "", 0))},
    };
    // Each case must pass the check with 1 and then load from a file that every case overwrites.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char reason[256] = "";
        EXPECT_EQ(model3dsCheck(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size(), reason,
                                sizeof(reason)),
                  1)
            << reason;
        std::string path = directory + "/sound.3ds";
        writeFile(path, c.bytes);
        std::string log;
        EXPECT_TRUE(load(path, &log)) << log;
    }
}

// Texture names are the file's: a device, a path out of the data folder and a FIFO in it are
// not opened (each of them would have stalled the load or read what is not the demo's).
TEST_F(Model3dsCheckTest, TextureNamesOpenOnlyRegularFilesInTheDataFolder) {
    // Opening a FIFO for reading blocks until a writer appears, so a load that opened it would
    // hang; finishesWithin bounds the wait.
    ASSERT_EQ(mkfifo((directory + "/data/pipe.png").c_str(), 0644), 0);
    // Written one level above data, so ../outside.png names a real file outside it.
    writeFile(directory + "/outside.png", "not a picture either");
    std::string materials;
    std::string names[] = {"/dev/stdin", "../outside.png", "pipe.png"};
    for (int i = 0; i < 3; i++) {
        // Each material holds its name and a texture chunk naming one of the three files.
        materials += chunk(0xAFFF,
                           chunk(0xA000, name("Material" + std::to_string(i))) +
                               chunk(0xA200, chunk(0xA300, name(names[i]))));
    }
    std::string path = directory + "/data/textured.3ds";
    // The materials come before the mesh in the model data.
    writeFile(path, file(materials + square()));

    std::string log;
    bool finished = finishesWithin(
        10,
        [&] {
            // Verbose is set inside the bounded run so the refusals reach log.
            setVerbose(1);
            Object3d object = {};
            load_model_3ds(&object, path.c_str());
        },
        &log);
    ASSERT_TRUE(finished) << "the load hung on a texture name\n" << log;
    // The device and the parent path are refused as lying outside the data folder.
    for (const char *outside : {"/dev/stdin", "../outside.png"}) {
        EXPECT_NE(log.find(std::string("texture '") + outside + "' lies outside the data folder and is not loaded"),
                  std::string::npos)
            << log;
    }
    // The FIFO lies inside data, so it passes the folder rule and is refused instead as not a
    // regular file, logged with its full path.
    EXPECT_NE(log.find("WARNING: '" + directory + "/data/pipe.png' is not a regular file and is not read!"),
              std::string::npos)
        << log;
}

}  // namespace
