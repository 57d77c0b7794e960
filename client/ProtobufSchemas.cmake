# Compiles the client's Protocol Buffers schemas into the object library
# nockclient_schemas. Each schema tree is compiled from its own import root, so
# the registered file names are "message.proto", "type.proto" and
# "quarn_api_v1/*.proto". Generated code is built without our warning flags.
find_path(GOOGLE_API_PROTO_ROOT google/api/annotations.proto
  PATHS /usr/share/gocode/src/github.com/gogo/googleapis
  NO_DEFAULT_PATH REQUIRED)

set(schema_out "${CMAKE_CURRENT_BINARY_DIR}/schemas")
set(schema_sources)

# nock_compile_schemas(<import-root> <out-subdir> <proto files...>)
function(nock_compile_schemas root subdir)
  set(out "${schema_out}/${subdir}")
  set(generated)
  foreach(proto IN LISTS ARGN)
    file(RELATIVE_PATH rel "${root}" "${proto}")
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    list(APPEND generated "${out}/${stem}.pb.cc" "${out}/${stem}.pb.h")
  endforeach()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out}"
    COMMAND protobuf::protoc --cpp_out=${out} -I "${root}" -I "${GOOGLE_API_PROTO_ROOT}"
      -I "${Protobuf_INCLUDE_DIR}" ${ARGN}
    DEPENDS ${ARGN} protobuf::protoc
    COMMENT "Compiling schemas in ${subdir}"
    VERBATIM)
  list(FILTER generated INCLUDE REGEX "\\.cc$")
  set(schema_sources ${schema_sources} ${generated} PARENT_SCOPE)
endfunction()

set(client_dir "${CMAKE_CURRENT_SOURCE_DIR}")
nock_compile_schemas("${client_dir}/message/nock" message/nock "${client_dir}/message/nock/message.proto")
nock_compile_schemas("${client_dir}/message" message "${client_dir}/message/type.proto")
nock_compile_schemas("${client_dir}/api" api
  "${client_dir}/api/quarn_api_v1/const.proto"
  "${client_dir}/api/quarn_api_v1/rpc.proto"
  "${client_dir}/api/quarn_api_v1/api.proto")
nock_compile_schemas("${GOOGLE_API_PROTO_ROOT}" api
  "${GOOGLE_API_PROTO_ROOT}/google/api/http.proto"
  "${GOOGLE_API_PROTO_ROOT}/google/api/annotations.proto")

add_library(nockclient_schemas OBJECT ${schema_sources})
target_link_libraries(nockclient_schemas PUBLIC protobuf::libprotobuf)
set_target_properties(nockclient_schemas PROPERTIES POSITION_INDEPENDENT_CODE ON)
# "message/nock/message.pb.h" and friends from the first root; the generated
# code of the operator schemas includes its siblings from the second.
set(NOCK_SCHEMA_INCLUDE_DIRS "${schema_out}" "${schema_out}/api")
target_include_directories(nockclient_schemas PUBLIC ${NOCK_SCHEMA_INCLUDE_DIRS})
