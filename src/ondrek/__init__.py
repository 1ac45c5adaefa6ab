"""Wexbase for Python: buffer files (IM7, VC7) as numpy arrays."""

__version__ = "@PROJECT_VERSION@"
