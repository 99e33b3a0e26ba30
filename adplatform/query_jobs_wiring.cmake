# Sources of the three market-data queries. Included once, from wherever comes first.
include_guard(GLOBAL)
# Reply reading is core; the jobs write the result list widgets, so they live with the windows.
target_sources(korvalo_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/reply_fields.cpp)
target_sources(korvalo_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/batch_query_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regional_query_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/related_query_job.cpp
  ${CMAKE_CURRENT_LIST_DIR}/query_jobs_wiring.cpp)
