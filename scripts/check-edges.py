#!/usr/bin/env python3
"""Checks the libraries' edges against their includes.

Fails when a library under src/ includes a header of a library that is not below it, when the edges its
CMakeLists.txt states differ from the libraries its files include, when a folder of ui includes one that is
not below it, when a model of ui includes a view, a delegate or a widget, or when files include one another
in a circle (two files including each other being the shortest). Subfolders of a library count as the library.
"""
import glob
import os
import re
import subprocess
import sys

# Lower number, lower layer; a library may include only libraries of a lower layer.
LAYERS = {
    "core": 0,
    "platform": 1,
    "agent": 1,
    "markdown": 1,
    "git": 1,
    "messenger": 1,
    "issues": 2,
    "runtime": 3,
    "ui": 4,
    "app": 5,
}
# Inside ui the folders follow the same rule: the shared pieces, then the markdown views, then one folder per
# window or area, then the shell that puts the windows together.
UI_LAYERS = {"kit": 0, "markdown": 1, "session": 2, "issues": 2, "version": 2, "schedules": 2, "status": 2,
             "messenger": 2, "shell": 3}
# The CMake target that holds each folder's code.
TARGETS = {lib: f"vorn_{lib}" for lib in LAYERS}
TARGETS["app"] = "vorn_app_parts"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
# A header of ours that is a view part, by the name its class carries.
VIEW_PART = re.compile(r"(View|Delegate|Widget)\.h$")
# The widget headers a model is most likely to reach for, should Qt's own header folder not be found.
QT_WIDGETS_FALLBACK = {"QWidget", "QApplication", "QStyle", "QStyleOptionViewItem", "QStyledItemDelegate",
                       "QAbstractItemDelegate", "QAbstractItemView", "QListView", "QTreeView", "QTableView"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def stated_edges(src, lib):
    """The libraries of ours that the target's CMake call names as its edges."""
    text = re.sub(r"#[^\n]*", "", read(os.path.join(src, lib, "CMakeLists.txt")))
    target = TARGETS[lib]
    calls = re.findall(r"vorn_library\(\s*" + target + r"\s+DEPS\s+([^)]*)\)", text)
    calls += re.findall(r"target_link_libraries\(\s*" + target + r"\s+(?:PUBLIC|PRIVATE|INTERFACE)\s+([^)]*)\)", text)
    names = set()
    for call in calls:
        names.update(call.split())
    by_target = {t: l for l, t in TARGETS.items()}
    return {by_target[n] for n in names if n in by_target and by_target[n] != lib}


def qt_widgets_headers():
    """The class headers of Qt's widgets module, read from the installed Qt."""
    roots = []
    for tool in ("qtpaths6", "qmake6"):
        try:
            out = subprocess.run([tool, "-query", "QT_INSTALL_HEADERS"], capture_output=True, text=True,
                                 timeout=10).stdout.strip()
        except (OSError, subprocess.SubprocessError):
            continue
        if out:
            roots.append(out)
            break
    roots += glob.glob("/usr/include/*/qt6") + ["/usr/include/qt6"]
    for root in roots:
        folder = os.path.join(root, "QtWidgets")
        if os.path.isdir(folder):
            return {n for n in os.listdir(folder) if n.startswith("Q") and "." not in n}
    return QT_WIDGETS_FALLBACK


def widget_include(name, target, qt_widgets):
    """Whether an include names a view part: a view, delegate or widget of ours, or a header of Qt's widgets."""
    if target is not None:
        return VIEW_PART.search(target) is not None
    return name.split("/")[0] == "QtWidgets" or name in qt_widgets


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    problems = []
    files = {}  # path relative to src -> text
    for lib in LAYERS:
        for dirpath, _, names in os.walk(os.path.join(src, lib)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    path = os.path.join(dirpath, name)
                    files[os.path.relpath(path, src)] = read(path)

    graph = {}
    includes = {}  # path relative to src -> (name as written, file of ours it names or None)
    used = {lib: {} for lib in LAYERS}  # lib -> included lib -> first file including it
    for rel, text in files.items():
        lib = rel.split(os.sep)[0]
        edges = []
        for kind, name in INCLUDE.findall(text):
            target = None
            if kind == '"':
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), name))
                if beside in files:
                    target = beside
            if target is None and os.path.normpath(name) in files:
                target = os.path.normpath(name)
            includes.setdefault(rel, []).append((name, target))
            if target is None:
                first = name.split("/")[0]
                if first in LAYERS and "/" in name:
                    problems.append(f"{rel}: includes {name}, which does not exist")
                continue
            edges.append(target)
            other = target.split(os.sep)[0]
            if other != lib:
                used[lib].setdefault(other, rel)
        graph[rel] = edges

    # Models of ui hold data and wording only; views, delegates and widgets draw them and include them, never the
    # other way round.
    qt_widgets = qt_widgets_headers()
    for rel in sorted(files):
        parts = rel.split(os.sep)
        if parts[0] != "ui" or not re.search(r"Model\.(h|cpp)$", parts[-1]):
            continue
        for name, target in includes.get(rel, []):
            if widget_include(name, target, qt_widgets):
                problems.append(f"src/{rel}: a model includes {name}, a view part")

    for rel, edges in sorted(graph.items()):
        parts = rel.split(os.sep)
        if parts[0] != "ui" or len(parts) < 3 or parts[1] not in UI_LAYERS:
            continue
        for target in edges:
            other = target.split(os.sep)
            if other[0] != "ui" or len(other) < 3 or other[1] == parts[1] or other[1] not in UI_LAYERS:
                continue
            if UI_LAYERS[other[1]] >= UI_LAYERS[parts[1]]:
                problems.append(f"src/{rel}: ui/{parts[1]} includes ui/{other[1]}, which is not below it")

    for lib, layer in LAYERS.items():
        for other, where in sorted(used[lib].items()):
            if LAYERS[other] >= layer:
                problems.append(f"src/{where}: {lib} includes {other}, which is not below it")
        stated = stated_edges(src, lib)
        for other in sorted(set(used[lib]) - stated):
            problems.append(f"src/{lib}/CMakeLists.txt: {lib} includes {other} (src/{used[lib][other]}) "
                            f"but does not state the edge")
        for other in sorted(stated - set(used[lib])):
            problems.append(f"src/{lib}/CMakeLists.txt: {lib} states an edge to {other}, which none of its "
                            f"files includes")

    # Circles of includes: Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, circles = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(graph[start]))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(graph[child])))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1 or node in graph[node]:
                    circles.append(sorted(component))
    for circle in circles:
        problems.append("files include each other: " + ", ".join("src/" + f for f in circle))

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"check-edges: {len(problems)} problem(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
