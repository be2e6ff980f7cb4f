# The one definition of the program's version record. The build writes it into the Linux
# executable (an embedded version block) and into the Windows resource script alike.
set(QUORVANE_VERSION_MAJOR 1)
set(QUORVANE_VERSION_MINOR 6)
set(QUORVANE_VERSION_PATCH 0)
set(QUORVANE_VERSION_BUILD 0)
set(QUORVANE_COMPANY_NAME "DRELLIN")
set(QUORVANE_PRODUCT_NAME "Quorvane")
set(QUORVANE_FILE_DESCRIPTION "Quorvane memory benchmark")
set(QUORVANE_INTERNAL_NAME "Quorvane")
set(QUORVANE_ORIGINAL_FILENAME "Quorvane.exe")
set(QUORVANE_LEGAL_COPYRIGHT "Copyright (C) DRELLIN")
# Language 0x0409 (English, United States) with code page 0x04E4 (Windows-1252).
set(QUORVANE_VERSION_LANGUAGE 0x0409)
set(QUORVANE_VERSION_CODEPAGE 0x04E4)
# Date of this version's release, for the software centres' release list.
set(QUORVANE_RELEASE_DATE "2026-12-15")
