"""Writes a C++ program that refers to every function the given headers declare out of line.

    link_every_function.py OUT.cpp INCLUDE_DIR HEADER... -- COMPILER_FLAGS...

The headers are parsed with libclang (as the host's compiler sees them, with the flags given); each
function, member function, constructor and destructor declared in one of them, and defined nowhere
in them, is referred to by its mangled name. Linked against the libraries, the program fails to
link for any such function a library does not export. Functions defined in the headers (inline,
constexpr, templates, defaulted, deleted), pure virtual ones and those the headers mark hidden (Qt's
qt_static_metacall) need no export and are left out.
Prints the number of functions.
"""
import os
import sys

import clang.cindex as ci

FUNCTION_KINDS = {ci.CursorKind.FUNCTION_DECL, ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
                  ci.CursorKind.DESTRUCTOR, ci.CursorKind.CONVERSION_FUNCTION}
# Classes and functions whose members are made where they are used, not exported.
TEMPLATE_KINDS = {ci.CursorKind.CLASS_TEMPLATE, ci.CursorKind.FUNCTION_TEMPLATE,
                  ci.CursorKind.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}


def main():
    separator = sys.argv.index("--")
    out, include_dir, headers = sys.argv[1], sys.argv[2], sys.argv[3:separator]
    flags = sys.argv[separator + 1:]
    headers = [os.path.realpath(h) for h in headers]
    source = "".join(f'#include "{h}"\n' for h in headers)
    index = ci.Index.create()
    unit = index.parse("every_header.cpp", args=["-x", "c++", "-std=c++20", f"-I{include_dir}"] + flags,
                       unsaved_files=[("every_header.cpp", source)])
    errors = [d for d in unit.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        sys.exit("link_every_function.py: the headers do not compile:\n" + "\n".join(str(d) for d in errors))

    declared = {}   # mangled name -> readable name
    defined = set()  # mangled names with a body, or inline, in the headers

    def ours(cursor):
        return cursor.location.file is not None and os.path.realpath(cursor.location.file.name) in headers

    def visit(cursor):
        for child in cursor.get_children():
            if child.kind in TEMPLATE_KINDS:
                continue
            if child.kind in FUNCTION_KINDS and ours(child):
                name = child.mangled_name
                if not name:
                    continue
                tokens = [t.spelling for t in child.get_tokens()]
                hidden = any(a.kind == ci.CursorKind.VISIBILITY_ATTR and a.spelling == "hidden"
                             for a in child.get_children())
                if (hidden or child.is_definition() or child.is_default_method() or child.is_pure_virtual_method()
                        or "inline" in tokens or "constexpr" in tokens or "delete" in tokens):
                    defined.add(name)
                else:
                    parent = child.semantic_parent
                    declared.setdefault(name, child.displayname if parent is None or parent.kind ==
                                        ci.CursorKind.TRANSLATION_UNIT else f"{parent.spelling}::{child.displayname}")
            elif child.kind in {ci.CursorKind.NAMESPACE, ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL,
                                ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL}:
                visit(child)

    visit(unit.cursor)
    needed = sorted(set(declared) - defined)
    if not needed:
        sys.exit("link_every_function.py: no function found in the headers")
    with open(out, "w") as program:
        program.write("// Generated: refers to every function the installed headers declare.\n#include <cstdio>\n")
        for name in needed:
            program.write(f'extern "C" void {name}();  // {declared[name]}\n')
        program.write("static void (*const every_function[])() = {\n")
        for name in needed:
            program.write(f"    {name},\n")
        program.write("};\nint main()\n{\n    std::printf(\"%zu functions\\n\", sizeof every_function / sizeof *every_function);\n"
                      "    return every_function[0] == nullptr;\n}\n")
    print(len(needed))


if __name__ == "__main__":
    main()
