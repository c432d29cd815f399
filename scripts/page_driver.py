"""The page tests' DevTools driver (tests/web/page-behaviour.py) for the scripts beside this one,
loaded from its file, whose name is no module name: `from page_driver import behaviour, root`."""
import importlib.machinery
import os
import types

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_loader = importlib.machinery.SourceFileLoader("behaviour", os.path.join(root, "tests/web/page-behaviour.py"))
behaviour = types.ModuleType(_loader.name)
behaviour.__file__ = _loader.path
_loader.exec_module(behaviour)
