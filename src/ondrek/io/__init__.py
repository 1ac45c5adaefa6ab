"""Buffer files and sets of Wexbase: ondrek.io.lector and ondrek.io.scribe read and write
buffer files, ondrek.io.set reads and writes sets of buffers, ondrek.io.particles
particle-field sets.

Errors are Python's own classes: FileNotFoundError, IsADirectoryError,
NotADirectoryError and PermissionError where the system says so, TypeError for argument
types and dtypes, ValueError for shapes and values, and BadFileError for a file that
the library cannot read because of what it holds. A Set object whose set was replaced,
moved or removed since it was opened raises StaleSetError (an OSError) when it is read."""

import locale as _locale


class BadFileError(OSError):
    """A file or set that the library cannot read because of what it holds: damaged, cut
    short, or of a kind or version it does not support. str() is the library's text,
    which names the file and the reason; filename is the file where it is known."""

    def __init__(self, message, filename=None):
        super().__init__(message)
        self.message = message
        self.filename = filename

    def __str__(self):
        return self.message

    def __reduce__(self):
        return (type(self), (self.message, self.filename))


class StaleSetError(OSError):
    """A Set object whose set was replaced, moved or removed since read_set opened it: its
    buffers are no longer where the object would read them (errno ESTALE; filename is the
    set's parameter file). Reading the set again with read_set gives the set now there."""


# The core libraries set the numeric locale to C when they are loaded; the process keeps
# the locale it had (the core formats and parses numbers in the C locale whatever it is).
# They are loaded here, with the first module, so that the locale is restored once.
_locale_before = _locale.setlocale(_locale.LC_ALL)
try:
    from ondrek.io import type_mapper as _type_mapper  # noqa: F401 (loads the core libraries)
finally:
    _locale.setlocale(_locale.LC_ALL, _locale_before)
    del _locale_before
