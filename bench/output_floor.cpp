// The floor under a kavo run for the benchmark: a process of the same kind
// (linked as kavo is) that only writes files of given sizes the way kavo
// writes its outputs, through a temporary file and a rename, default.ct with
// its backup. What a run costs beyond this is kavo's own work.
//
// Usage: output_floor NAME SIZE [NAME SIZE ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavo/model/output_file.h"

int main(int argc, char** argv)
{
    // A line of the width of kavo's source lines, repeated.
    static char text[4096];
    for (size_t i = 0; i < sizeof text; ++i)
        text[i] = i % 40 == 39 ? '\n' : ' ';
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        long size = std::atol(argv[i + 1]);
        OutputFile file;
        if (!open_output_file(file, name))
            return 1;
        for (long left = size; left > 0; left -= long(sizeof text))
            std::fwrite(text, 1, size_t(left < long(sizeof text) ? left : long(sizeof text)), file.stream);
        bool control = name.size() >= 3 && name.compare(name.size() - 3, 3, ".ct") == 0;
        std::string backup = name + "t";
        if (!close_output_file(file, control ? backup.c_str() : nullptr))
            return 1;
    }
    return 0;
}
