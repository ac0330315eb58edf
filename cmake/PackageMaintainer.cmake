# vq_maintainer_problem(<maintainer> <out>): sets <out> to what is wrong with <maintainer> as the
# Maintainer of the Debian package, or to "" when it will do: it must be "Name <local@host>" with a
# host that mail can reach, so neither a bare host name nor localhost, .localdomain, .local or
# .invalid. Used when configuring (cmake/Install.cmake) and by cpack (cmake/PackageDocs.cmake).
function(vq_maintainer_problem maintainer out)
  set(problem "")
  if(maintainer STREQUAL "")
    set(problem "no maintainer is set")
  elseif(NOT maintainer MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@([^<>@ ]+)>$")
    set(problem "the maintainer \"${maintainer}\" is not of the form Name <address>")
  else()
    string(TOLOWER "${CMAKE_MATCH_1}" host)
    if(NOT host MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)+$" OR
       host MATCHES "(^|\\.)(localhost|localdomain|local|invalid)$")
      set(problem "the maintainer's mail host \"${host}\" is not one that mail can reach")
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()
