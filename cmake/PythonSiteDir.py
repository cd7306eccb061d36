"""Prints where this Python reads pure modules for an installation prefix, relative to the prefix.

A site folder of this interpreter below the prefix (Debian: /usr -> lib/python3/dist-packages,
/usr/local -> lib/python3.X/dist-packages), else the interpreter's own scheme for that prefix.
"""
import os
import site
import sys
import sysconfig

prefix = os.path.normpath(os.path.abspath(sys.argv[1]))
candidates = list(site.getsitepackages()) if hasattr(site, "getsitepackages") else []
candidates.append(sysconfig.get_path("purelib"))
for folder in candidates:
    relative = os.path.relpath(os.path.normpath(folder), prefix)
    if relative.split(os.sep)[0] in ("lib", "lib64") and relative.endswith(("dist-packages", "site-packages")):
        print(relative)
        sys.exit(0)
scheme = "posix_prefix" if "posix_prefix" in sysconfig.get_scheme_names() else None
print(os.path.relpath(sysconfig.get_path("purelib", scheme, vars={"base": prefix, "platbase": prefix}), prefix))
