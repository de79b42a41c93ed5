# Cross toolchain for the Windows build: Debian's MinGW-w64 with posix threads, 64-bit
# Windows, the libraries of the Windows SDK that scripts/windows-sdk puts in place
# (HV_WINDOWS_SDK_PREFIX, default /opt/hv-windows-sdk). The host's Qt runs moc, rcc and uic.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR /usr/bin/${_mingw}-ar)
set(CMAKE_RANLIB /usr/bin/${_mingw}-ranlib)

if(NOT DEFINED HV_WINDOWS_SDK)
  if(DEFINED ENV{HV_WINDOWS_SDK_PREFIX})
    set(HV_WINDOWS_SDK $ENV{HV_WINDOWS_SDK_PREFIX})
  else()
    set(HV_WINDOWS_SDK /opt/hv-windows-sdk)
  endif()
endif()
set(HV_WINDOWS_SDK ${HV_WINDOWS_SDK} CACHE PATH "The Windows SDK (Qt and the other libraries)")
# try_compile projects see the same SDK.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HV_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${HV_WINDOWS_SDK})
set(CMAKE_PREFIX_PATH ${HV_WINDOWS_SDK})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Programs built here run under Wine: tests through ctest, and build steps that run a
# program just built. The wrapper finds the DLLs and passes the Qt variables on.
get_filename_component(_hv_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_hv_root}/scripts/wine-run)

# pkg-config sees only the SDK's .pc files, never the Linux host's.
set(ENV{PKG_CONFIG_LIBDIR} "${HV_WINDOWS_SDK}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
