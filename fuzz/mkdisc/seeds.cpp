// Seed inputs of the build tools' fuzz target: a mode byte (0 message text, 1 shader
// manifest, 2 disc manifest, 3 program file, 4 texture manifest) and the text.
#include <string>

#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  out.Add("manifest_fuzz", "messages", std::string(1, '\0') + "en 10 hello\nja 1f \"quoted text\"\n# comment\nde 2 zwei\n");
  out.Add("manifest_fuzz", "shader",
          std::string("\x01") +
              "stage vs\nid 0x12\nname \"skin\"\ninput POSITION 0 float 7\ninput TEXCOORD 1\noutput SV_Position 0\n"
              "cbuffer Camera 64 constant\nvariable view 0 64\nbinding Camera cbuffer 0\nbinding diffuse texture 0 1 4\n");
  out.Add("manifest_fuzz", "compute", std::string("\x01") + "stage cs\nthreads 8 8 1\nbinding out rwtyped 0\n");
  out.Add("manifest_fuzz", "disc",
          std::string("\x02") + "# sample\npacked message/a.qmsg a.msg\nloose text/b.txt b.txt\naddon 2001 1 p/b.txt b.txt\n");
  out.Add("manifest_fuzz", "programs",
          std::string("\x03") +
              "shader VS\nstage vs\nid 7\ninput POSITION 0 float 7\nend\nshader PS\nstage ps\nid 8\nend\n"
              "shader CS\nstage cs\nid 0x3B7E9C15\nthreads 64 1 1\nend\n"
              "program Quad 0xD2AEAFE9\nvertex VS\npixel PS\nend\ncompute reduce CS\n");
  out.Add("manifest_fuzz", "texture", std::string("\x04") + "# strip\nwidth 64\nheight 8\nmips 4\n");
  return out.Result();
}
