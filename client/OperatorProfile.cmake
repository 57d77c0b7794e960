# Compiles the operator profile into the client: the line-list hosts, the list
# key and the layout of the "session" check text become a generated header of
# the line manager; the debug access code becomes NOCK_DEBUG_ACCESS_CODE for
# the configuration record. The repository's profile holds test values only;
# a release build points NOCK_OPERATOR_PROFILE at the operator's own file.
set(NOCK_OPERATOR_PROFILE "${CMAKE_CURRENT_SOURCE_DIR}/miner/server/line/operator_profile.json"
  CACHE FILEPATH "JSON operator profile compiled into the client")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NOCK_OPERATOR_PROFILE}")

file(READ "${NOCK_OPERATOR_PROFILE}" profile_json)

# nock_profile_get(<out-var> <key...>): a member of the profile, or a fatal error.
function(nock_profile_get out)
  string(JSON value ERROR_VARIABLE error GET "${profile_json}" ${ARGN})
  if(error)
    message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: ${error}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# nock_profile_check(<value> <regex> <what>): the value must match the pattern.
function(nock_profile_check value regex what)
  if(NOT value MATCHES "${regex}")
    message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: ${what}, not \"${value}\"")
  endif()
endfunction()

string(JSON host_count ERROR_VARIABLE error LENGTH "${profile_json}" lineHosts)
if(error OR host_count EQUAL 0)
  message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: lineHosts must be a non-empty list")
endif()
set(profile_hosts "")
math(EXPR last_host "${host_count} - 1")
foreach(i RANGE ${last_host})
  nock_profile_get(host lineHosts ${i})
  nock_profile_check("${host}" "^([a-z]+://)?[A-Za-z0-9._-]+(:[0-9]+)?/?$"
    "a line host is a host name or address with optional scheme and port")
  string(APPEND profile_hosts "\"${host}\", ")
endforeach()

nock_profile_get(profile_list_key listKey)
nock_profile_check("${profile_list_key}" "^[0-9A-Fa-f]+$" "listKey is 32 hexadecimal digits")
string(LENGTH "${profile_list_key}" key_length)
if(NOT key_length EQUAL 32)
  message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: listKey is 32 hexadecimal digits")
endif()

nock_profile_get(profile_session_check sessionCheck)
nock_profile_check("${profile_session_check}" "^[ -~]+$" "sessionCheck is printable ASCII")
if(profile_session_check MATCHES "[\"\\]")
  message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: sessionCheck holds no quotes or backslashes")
endif()

nock_profile_get(profile_debug_code debugCode)
if(NOT profile_debug_code STREQUAL "")
  nock_profile_check("${profile_debug_code}" "^[0-9A-F]+$" "debugCode is empty or 32 upper-case hexadecimal digits")
  string(LENGTH "${profile_debug_code}" code_length)
  if(NOT code_length EQUAL 32)
    message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: debugCode is empty or 32 upper-case hexadecimal digits")
  endif()
endif()

set(profile_file "${NOCK_OPERATOR_PROFILE}")
set(profile_out "${CMAKE_CURRENT_BINARY_DIR}/operator_profile")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/miner/server/line/operator_profile_values.h.in"
  "${profile_out}/miner/server/line/operator_profile_values.h" @ONLY)
target_include_directories(nockclient PRIVATE "${profile_out}")
target_compile_definitions(nockclient PRIVATE "NOCK_DEBUG_ACCESS_CODE=\"${profile_debug_code}\"")

# The pool connection's secrets: the TLS identity of "wss" lines (PEM texts;
# empty in the repository, so that a build without the operator's profile
# dials without one), the server name their certificates carry and the
# sources of the frame keys.
nock_profile_get(profile_ca_cert pool caCert)
nock_profile_get(profile_client_cert pool clientCert)
nock_profile_get(profile_client_key pool clientKey)
foreach(pem profile_ca_cert profile_client_cert profile_client_key)
  if("${${pem}}" MATCHES "\\)pem\"")
    message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: the pool's certificates and key are PEM texts")
  endif()
endforeach()
nock_profile_get(profile_server_name pool serverName)
nock_profile_check("${profile_server_name}" "^[A-Za-z0-9.-]+$" "pool.serverName is a host name")
nock_profile_get(profile_send_key_source pool sendKeySource)
nock_profile_get(profile_receive_key_source pool receiveKeySource)
foreach(source profile_send_key_source profile_receive_key_source)
  nock_profile_check("${${source}}" "^[A-Za-z0-9+/]+=*$" "a frame key source is Base64 text")
endforeach()
nock_profile_get(profile_send_key_string pool sendKeyString)
nock_profile_get(profile_receive_key_string pool receiveKeyString)
string(LENGTH "${profile_send_key_string}" send_length)
string(LENGTH "${profile_receive_key_string}" receive_length)
if(NOT send_length EQUAL 16 OR NOT receive_length EQUAL 32
   OR profile_send_key_string MATCHES "[\"\\]" OR profile_receive_key_string MATCHES "[\"\\]")
  message(FATAL_ERROR "Operator profile ${NOCK_OPERATOR_PROFILE}: pool.sendKeyString is 16 and pool.receiveKeyString 32 characters, without quotes or backslashes")
endif()
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/miner/server/websocket/pool_profile_values.h.in"
  "${profile_out}/miner/server/websocket/pool_profile_values.h" @ONLY)

# The operator's web services: the version check, the web account and the
# main web service (scheme://host[:port], no path).
foreach(web versionCheck account main)
  nock_profile_get(profile_web_${web} web ${web})
  nock_profile_check("${profile_web_${web}}" "^https?://[A-Za-z0-9._-]+(:[0-9]+)?$"
    "web.${web} is an http(s) address without a path")
endforeach()
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/miner/web_hosts_values.h.in"
  "${profile_out}/miner/web_hosts_values.h" @ONLY)
