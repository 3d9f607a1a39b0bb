// cgtranslate: compiles a Cg program with the runtime's compiler and writes the GLSL.
//
//   cgtranslate -vertex|-fragment [-entry NAME] [-DNAME[=VALUE]]... input.cg [output]
//
// Writes the GLSL to output (or to standard output) and the listing to standard error.
// Exit code 0 when the program compiled, 1 when it did not, 2 for a bad command line.
#include "Compiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

int main(int argc, char **argv)
{
    cgc::CompileOptions options;
    const char *input = nullptr;
    const char *output = nullptr;
    bool stageGiven = false;
    std::vector<const char *> args;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-vertex") == 0) {
            options.stage = cgc::Stage::Vertex;
            stageGiven = true;
        } else if (strcmp(argv[i], "-fragment") == 0) {
            options.stage = cgc::Stage::Fragment;
            stageGiven = true;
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
        fprintf(stderr, "usage: cgtranslate -vertex|-fragment [-entry NAME] [-DNAME[=VALUE]] input.cg [output]\n");
        return 2;
    }
    args.push_back(nullptr);
    options.defines = cgc::DefinesFromArguments(args.data());

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        fprintf(stderr, "cgtranslate: cannot read %s\n", input);
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    const cgc::CompileResult result = cgc::Compile(text.str(), options, cgc::Target::Glsl);
    fputs(result.listing.c_str(), stderr);
    if (!result.ok)
        return 1;
    if (output) {
        std::ofstream out(output, std::ios::binary);
        out << result.code;
        if (!out) {
            fprintf(stderr, "cgtranslate: cannot write %s\n", output);
            return 2;
        }
    } else {
        fputs(result.code.c_str(), stdout);
    }
    return 0;
}
