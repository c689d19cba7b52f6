# The configuration editors' four exports. The module's CMakeLists includes
# this file after it has declared the module target (vnProcess):
#   include(${CMAKE_CURRENT_SOURCE_DIR}/editor_exports.cmake)
target_sources(vnProcess PRIVATE ${CMAKE_CURRENT_LIST_DIR}/editor_exports.cpp)
target_link_libraries(vnProcess PRIVATE vnconfigeditors)
