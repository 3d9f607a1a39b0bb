// cgtranslate: compiles Cg programs with the runtime's compiler and writes the GLSL.
//
//   cgtranslate -vertex|-fragment [-d3d9] [-entry NAME] [-DNAME[=VALUE]]... input.cg [output]
//   (-d3d9: vs_3_0 / ps_3_0 assembly in place of GLSL)
//       Writes the GLSL to output (or to standard output) and the listing to standard error.
//       Exit code 0 when the program compiled, 1 when it did not, 2 for a bad command line.
//   cgtranslate -batch OUTDIR input.vp.cg|input.fp.cg...
//       Compiles each file for the stage its name gives (.vp.cg vertex, .fp.cg fragment) and
//       writes OUTDIR/NAME.vert or .frag, NAME.log (the listing) and NAME.status ("0" compiled,
//       "1" did not). Exit code 0 when every file was read and its results written.
#include "Compiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool ReadFile(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool EndsWith(const std::string &s, const char *suffix)
{
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

int Batch(int argc, char **argv)
{
    const std::string outDir = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string input = argv[i];
        cgc::CompileOptions options;
        if (EndsWith(input, ".vp.cg"))
            options.stage = cgc::Stage::Vertex;
        else if (EndsWith(input, ".fp.cg"))
            options.stage = cgc::Stage::Fragment;
        else {
            fprintf(stderr, "cgtranslate: %s is neither .vp.cg nor .fp.cg\n", input.c_str());
            return 2;
        }
        std::string text;
        if (!ReadFile(input, text)) {
            fprintf(stderr, "cgtranslate: cannot read %s\n", input.c_str());
            return 2;
        }
        const size_t slash = input.find_last_of("/\\");
        const std::string name = input.substr(slash == std::string::npos ? 0 : slash + 1, input.size() - (slash + 1) - 3);
        const std::string base = outDir + "\\" + name;
        const cgc::CompileResult result = cgc::Compile(text, options, cgc::Target::Glsl);
        bool written = WriteFile(base + ".log", result.listing);
        if (result.ok)
            written = WriteFile(base + (options.stage == cgc::Stage::Vertex ? ".vert" : ".frag"), result.code) && written;
        written = WriteFile(base + ".status", result.ok ? "0" : "1") && written;
        if (!written) {
            fprintf(stderr, "cgtranslate: cannot write the results of %s\n", input.c_str());
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "-batch") == 0)
        return Batch(argc, argv);

    cgc::CompileOptions options;
    const char *input = nullptr;
    const char *output = nullptr;
    bool stageGiven = false;
    cgc::Target target = cgc::Target::Glsl;
    std::vector<const char *> args;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-vertex") == 0) {
            options.stage = cgc::Stage::Vertex;
            stageGiven = true;
        } else if (strcmp(argv[i], "-fragment") == 0) {
            options.stage = cgc::Stage::Fragment;
            stageGiven = true;
        } else if (strcmp(argv[i], "-d3d9") == 0) {
            target = cgc::Target::D3D9;
        } else if (strcmp(argv[i], "-entry") == 0 && i + 1 < argc) {
            options.entry = argv[++i];
        } else if (strncmp(argv[i], "-D", 2) == 0) {
            args.push_back(argv[i]);
        } else if (!input) {
            input = argv[i];
        } else if (!output) {
            output = argv[i];
        } else {
            input = nullptr;
            break;
        }
    }
    if (!input || !stageGiven) {
        fprintf(stderr, "usage: cgtranslate -vertex|-fragment [-d3d9] [-entry NAME] [-DNAME[=VALUE]] input.cg [output]\n"
                        "       cgtranslate -batch OUTDIR input.vp.cg|input.fp.cg...\n");
        return 2;
    }
    args.push_back(nullptr);
    options.defines = cgc::DefinesFromArguments(args.data());

    std::string text;
    if (!ReadFile(input, text)) {
        fprintf(stderr, "cgtranslate: cannot read %s\n", input);
        return 2;
    }
    const cgc::CompileResult result = cgc::Compile(text, options, target);
    fputs(result.listing.c_str(), stderr);
    if (!result.ok)
        return 1;
    if (output) {
        if (!WriteFile(output, result.code)) {
            fprintf(stderr, "cgtranslate: cannot write %s\n", output);
            return 2;
        }
    } else {
        fputs(result.code.c_str(), stdout);
    }
    return 0;
}
