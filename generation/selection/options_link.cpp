/*
 * Holds the process-wide link object, built on the first call.
 */
#include "generation/selection/options_link.hpp"

namespace kestrin {

MakeQuestionsLink& make_questions_link() {
  static MakeQuestionsLink link;
  return link;
}

}  // namespace kestrin
