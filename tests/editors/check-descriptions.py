#!/usr/bin/python3
"""The Shotcut and Kdenlive descriptions of the frei0r filters against the filters themselves (as
MLT reads them: `melt -query filter=frei0r.NAME`) and against the editors' own rules:

- every fluxgrain filter MLT lists has a Shotcut folder and a Kdenlive file, and nothing else;
- Shotcut: both QML files pass Qt's QML parser (qmllint); meta.qml names the service, the
  filter's name and exactly its parameters, by index, from 0 to 1; ui.qml, loaded by Qt's QML
  engine with Shotcut's own controls, shows a labelled slider per parameter (the filter's names,
  in order) at the defaults it writes into a new filter, stores a moved slider in the parameter
  and puts it back to the default on a reset;
- Kdenlive: the XML uses only elements, attributes and parameter types that Kdenlive's own effect
  descriptions use; tag and id are the service; the parameters are the filter's, by index, with
  their names and defaults, from 0 to 1.

Exits 77 (skipped) with the reason when melt, qmllint, PyQt5's QtQuick (for Debian's python3) or
the editors' files (packages shotcut and kdenlive) are missing.
usage: check-descriptions.py SHOTCUT_DIR KDENLIVE_DIR FILTER_DIR
  SHOTCUT_DIR   the folders fluxgrain_EFFECT/ (build/editors/shotcut, or a package's
                usr/share/shotcut/qml/filters)
  KDENLIVE_DIR  the files frei0r_fluxgrain_EFFECT.xml
  FILTER_DIR    the frei0r filters melt loads
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

SHOTCUT_MODULES = "/usr/share/shotcut/qml/modules"
KDENLIVE_EFFECTS = "/usr/share/kdenlive/effects"


def skip(reason):
    print(f"SKIP: {reason} (scripts/install-deps.sh --with-editors installs it)")
    sys.exit(77)


if len(sys.argv) != 4:
    sys.exit("usage: check-descriptions.py SHOTCUT_DIR KDENLIVE_DIR FILTER_DIR")
shotcut_dir, kdenlive_dir, filters = sys.argv[1:]
for tool in ("melt", "qmllint"):
    if shutil.which(tool) is None:
        skip(f"{tool} is not installed")
if not os.path.isdir(SHOTCUT_MODULES):
    skip("Shotcut's QML modules are not installed (package shotcut)")
if not glob.glob(f"{KDENLIVE_EFFECTS}/*.xml"):
    skip("Kdenlive's effect descriptions are not installed (package kdenlive)")
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
try:
    from PyQt5.QtCore import QMetaObject, QObject, QUrl, pyqtProperty, pyqtSignal, pyqtSlot
    from PyQt5.QtGui import QGuiApplication
    from PyQt5.QtQml import QQmlComponent, QQmlEngine, qmlRegisterType
    from PyQt5.QtQuick import QQuickItem
except ImportError:
    skip("PyQt5's QtQuick for Debian's python3 is not installed (python3-pyqt5.qtquick)")

env = dict(os.environ, FREI0R_PATH=filters)
failures = []


def fail(what):
    failures.append(what)
    print(f"FAIL: {what}", file=sys.stderr)


def melt_filter(service):
    """The filter's title and parameters (identifier, title, default) as MLT reads them."""
    text = subprocess.run(["melt", "-query", f"filter={service}"], env=env, capture_output=True,
                          text=True).stdout
    title = re.search(r"^title: (.*)$", text, re.M)
    params = []
    for block in text.split("  - identifier: ")[1:]:
        ident = block.split("\n", 1)[0].strip()
        name = re.search(r"^    title: (.*)$", block, re.M).group(1).strip()
        default = float(re.search(r"^    default: (.*)$", block, re.M).group(1))
        params.append((ident, name, default))
    return (title.group(1).strip() if title else None), params


listed = subprocess.run(["melt", "-query", "filters"], env=env, capture_output=True,
                        text=True).stdout
services = sorted(re.findall(r"^  - (frei0r\.fluxgrain_\w+)$", listed, re.M))
if len(services) != 8:
    fail(f"melt lists {len(services)} fluxgrain filters in {filters}, not 8")
names = [s.split(".", 1)[1] for s in services]
shotcut_dirs = sorted(os.path.basename(d) for d in glob.glob(f"{shotcut_dir}/fluxgrain_*"))
kdenlive_files = sorted(os.path.basename(f) for f in glob.glob(f"{kdenlive_dir}/*fluxgrain*"))
if shotcut_dirs != names:
    fail(f"Shotcut folders {shotcut_dirs}, filters {names}")
if kdenlive_files != [f"frei0r_{n}.xml" for n in names]:
    fail(f"Kdenlive files {kdenlive_files}, filters {names}")


# Stand-ins for the objects Shotcut hands a filter panel: the filter's properties in a dict, and
# the calls the panel makes, kept for the checks.
class Filter(QObject):
    changed = pyqtSignal()
    inChanged = pyqtSignal()
    outChanged = pyqtSignal()
    animateInChanged = pyqtSignal()
    animateOutChanged = pyqtSignal()
    propertyChanged = pyqtSignal(str)

    def __init__(self, new=True, values=None):
        super().__init__()
        self.new = new
        self.values = dict(values or {})
        self.sets = []

    @pyqtProperty(bool, constant=True)
    def isNew(self):
        return self.new

    @pyqtSlot(str, float)
    @pyqtSlot(str, float, int)
    def set(self, name, value, position=-1):
        self.values[name] = value
        self.sets.append((name, value, position))

    @pyqtSlot(str, int, result=float)
    def getDouble(self, name, position):
        return self.values.get(name, 0.0)

    @pyqtSlot(str, result=str)
    def get(self, name):
        return str(self.values[name]) if name in self.values else ""

    @pyqtSlot(str, result=int)
    def keyframeCount(self, name):
        return 0

    @pyqtSlot(str)
    def resetProperty(self, name):
        self.values.pop(name, None)

    @pyqtSlot("QVariantList", result=int)
    @pyqtSlot("QVariantList", str, result=int)
    def savePreset(self, names, preset=""):
        return 0

    @pyqtSlot()
    def loadPresets(self):
        pass


# What the panels read and this check leaves alone: a filter without fades, of 100 frames, and
# no presets.
for name, kind, value in (("in", int, 0), ("out", int, 99), ("animateIn", int, 0),
                          ("animateOut", int, 0), ("duration", int, 100), ("blockSignals", int, 0),
                          ("presets", "QStringList", [])):
    setattr(Filter, name, pyqtProperty(kind, lambda self, value=value: value, constant=True))


class Producer(QObject):
    positionChanged = pyqtSignal()

    @pyqtProperty(int, constant=True)
    def position(self):
        return 0


for name in ("in", "out"):
    setattr(Producer, name, pyqtProperty(int, lambda self: 0, constant=True))


class Application(QObject):
    @pyqtProperty(int, constant=True)
    def dialogModality(self):
        return 1

    @pyqtProperty(str, constant=True)
    def OS(self):
        return "Linux"

    @pyqtSlot(str)
    def showStatusMessage(self, text):
        pass


class Parameters(QObject):
    @pyqtSlot(result=bool)
    def simpleKeyframesInUse(self):
        return False


# The one type of Shotcut's program (not of its QML files) the sliders' spin boxes use: their
# edit menu.
class EditContextMenu(QObject):
    undoTriggered = pyqtSignal()
    redoTriggered = pyqtSignal()
    cutTriggered = pyqtSignal()
    copyTriggered = pyqtSignal()
    pasteTriggered = pyqtSignal()
    deleteTriggered = pyqtSignal()
    clearTriggered = pyqtSignal()
    selectAllTriggered = pyqtSignal()

    def __init__(self, parent=None):
        super().__init__(parent)
        self._readOnly = False

    def _get_read_only(self):
        return self._readOnly

    def _set_read_only(self, value):
        self._readOnly = value

    readOnly = pyqtProperty(bool, _get_read_only, _set_read_only)

    @pyqtSlot()
    def popup(self):
        pass


app = QGuiApplication(sys.argv[:1])
qmlRegisterType(EditContextMenu, "Shotcut.Controls", 1, 0, "EditContextMenu")


kept = []


def load_panel(path, filter_object):
    """ui.qml created by Qt's QML engine with Shotcut's controls; the root item, or None."""
    engine = QQmlEngine()
    engine.addImportPath(SHOTCUT_MODULES)
    producer, application, parameters = Producer(), Application(), Parameters()
    context = engine.rootContext()
    for name, value in (("filter", filter_object), ("producer", producer),
                        ("application", application), ("parameters", parameters),
                        ("metadata", None), ("keyframes", None)):
        context.setContextProperty(name, value)
    component = QQmlComponent(engine, QUrl.fromLocalFile(os.path.abspath(path)))
    panel = component.create()
    if panel is None:
        fail(f"{path} does not load: " + "; ".join(e.toString() for e in component.errors()))
    # Kept alive to the end: the panels' bindings read them until the engines go.
    kept.append((engine, producer, application, parameters, component, panel))
    return panel


def items(root):
    """The panel's items, depth first in their order (the Repeater's rows included)."""
    for child in root.childItems():
        yield child
        yield from items(child)


def qml_string(text, key):
    match = re.search(rf"^\s*{key}:\s*'([^']*)'\s*$", text, re.M)
    return match.group(1) if match else None


def check_shotcut(service, name, title, params):
    folder = f"{shotcut_dir}/{name}"
    for qml in ("meta.qml", "ui.qml"):
        lint = subprocess.run(["qmllint", f"{folder}/{qml}"], capture_output=True, text=True)
        if lint.returncode != 0:
            fail(f"{name}/{qml}: qmllint: {lint.stdout}{lint.stderr}")
    meta = open(f"{folder}/meta.qml").read()
    if "type: Metadata.Filter" not in meta:
        fail(f"{name}/meta.qml is not of type Metadata.Filter")
    if qml_string(meta, "mlt_service") != service or qml_string(meta, "name") != title:
        fail(f"{name}/meta.qml: service {qml_string(meta, 'mlt_service')}, name {qml_string(meta, 'name')}")
    declared = re.findall(r"Parameter \{\s*name: '([^']*)'\s*property: '(\d+)'\s*isCurve: true\s*"
                          r"minimum: 0\s*maximum: 1\s*\}", meta)
    if declared != [(t, i) for i, t, _ in params]:
        fail(f"{name}/meta.qml keyframes {declared}, filter {[(t, i) for i, t, _ in params]}")

    filter_object = Filter()
    panel = load_panel(f"{folder}/ui.qml", filter_object)
    if panel is None:
        return
    every = list(items(panel))
    labels = [item.property("text") for item in every
              if item.inherits("QQuickLabel")]
    named = {item.objectName(): item for item in every if item.objectName()}
    # The row labels; the sliders' own labels are empty.
    shown = [label for label in labels if label not in ("Preset", "")]
    if shown != [t for _, t, _ in params]:
        fail(f"{name}/ui.qml labels {shown}, filter {[t for _, t, _ in params]}")
    for ident, param, default in params:
        slider, reset = named.get(f"slider{ident}"), named.get(f"reset{ident}")
        if slider is None or reset is None:
            fail(f"{name}/ui.qml: no slider and reset for {param}")
            continue
        if abs(filter_object.values.get(ident, -1) - default) > 1e-6 or \
                abs(slider.property("value") - default) > 1e-6:
            fail(f"{name}/ui.qml: {param} starts at {filter_object.values.get(ident)} "
                 f"(slider {slider.property('value')}), default {default}")
        moved = 0.25 if abs(default - 0.25) > 0.01 else 0.75
        slider.setProperty("value", moved)
        if filter_object.sets[-1][:2] != (ident, moved):
            fail(f"{name}/ui.qml: moving {param}'s slider stored {filter_object.sets[-1]}")
        QMetaObject.invokeMethod(reset, "clicked")
        if abs(slider.property("value") - default) > 1e-6 or \
                abs(filter_object.values.get(ident, -1) - default) > 1e-6:
            fail(f"{name}/ui.qml: reset of {param} gives {slider.property('value')}, default {default}")

    # A filter of a project that sets only "Blend": the others show the defaults the filter uses.
    opened = Filter(new=False, values={"0": 0.5})
    panel = load_panel(f"{folder}/ui.qml", opened)
    if panel is None:
        return
    named = {item.objectName(): item for item in items(panel) if item.objectName()}
    for ident, param, default in params:
        expected = 0.5 if ident == "0" else default
        slider = named.get(f"slider{ident}")
        if slider is None or abs(slider.property("value") - expected) > 1e-6:
            fail(f"{name}/ui.qml: a project's {param} shows "
                 f"{None if slider is None else slider.property('value')}, not {expected}")
    if opened.sets:
        fail(f"{name}/ui.qml: opening a project's filter changed it: {opened.sets}")


# Kdenlive's rules, as its own effect descriptions use them.
kdenlive_elements, kdenlive_attributes, kdenlive_types = set(), {}, set()
for path in glob.glob(f"{KDENLIVE_EFFECTS}/*.xml"):
    if "fluxgrain" in path:  # ours, when the package is installed
        continue
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        continue
    for element in root.iter():
        kdenlive_elements.add(element.tag)
        kdenlive_attributes.setdefault(element.tag, set()).update(element.attrib)
        if element.tag == "parameter" and "type" in element.attrib:
            kdenlive_types.add(element.attrib["type"])


def check_kdenlive(service, name, title, params):
    path = f"{kdenlive_dir}/frei0r_{name}.xml"
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        fail(f"{path}: not XML: {error}")
        return
    if "<!DOCTYPE kpartgui>" not in open(path).read():
        fail(f"{path}: no kpartgui doctype")
    for element in root.iter():
        if element.tag not in kdenlive_elements:
            fail(f"{path}: <{element.tag}> is no element of Kdenlive's effects")
        unknown = set(element.attrib) - kdenlive_attributes.get(element.tag, set())
        if unknown:
            fail(f"{path}: <{element.tag}> attributes {sorted(unknown)} are not Kdenlive's")
    if root.tag != "effect" or root.get("tag") != service or root.get("id") != service:
        fail(f"{path}: root <{root.tag} tag={root.get('tag')} id={root.get('id')}>")
    if root.findtext("name") != title or not root.findtext("description") or \
            not root.findtext("author"):
        fail(f"{path}: name {root.findtext('name')}, description and author must be there")
    found = [(p.get("name"), p.findtext("name"), float(p.get("default")))
             for p in root.findall("parameter")]
    if [(i, t) for i, t, _ in found] != [(i, t) for i, t, _ in params] or \
            any(abs(a[2] - b[2]) > 1e-6 for a, b in zip(found, params)):
        fail(f"{path}: parameters {found}, filter {params}")
    for p in root.findall("parameter"):
        if p.get("type") not in kdenlive_types or p.get("min") != "0" or p.get("max") != "1":
            fail(f"{path}: parameter {p.get('name')}: type {p.get('type')}, "
                 f"range {p.get('min')}-{p.get('max')}")


for service, name in zip(services, names):
    title, params = melt_filter(service)
    if not params:
        fail(f"melt gives no parameters of {service}")
        continue
    before = len(failures)
    check_shotcut(service, name, title, params)
    check_kdenlive(service, name, title, params)
    if len(failures) == before:
        print(f"{service}: Shotcut folder and Kdenlive file name its {len(params)} parameters")
if failures:
    print(f"{len(failures)} failures", file=sys.stderr)
else:
    print("the Shotcut and Kdenlive descriptions of all eight filters hold")
# Without Python's teardown, which would free the panels' context objects before their engines.
sys.stdout.flush()
sys.stderr.flush()
os._exit(1 if failures else 0)
