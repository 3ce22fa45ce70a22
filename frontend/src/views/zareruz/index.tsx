// Not built yet: the view's header stands in for it.
import { ViewHeader } from '../../common/widgets/ViewHeader';

export default function HarvestView() {
  return <ViewHeader title="Zareruz" />;
}
