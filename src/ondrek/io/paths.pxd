from ondrek.io.wexbase cimport QString, SetDoor

cdef QString sanitize_set_path(object path) except *

cdef object set_of_file(object path)
cdef SetDoor* enter_set_door(int call, const QString& path, bint change) except *
cdef SetDoor* door_of_file_in_set(object path, int call, bint change) except *
