// Catches a view whose files could not be fetched (or that failed while
// drawing): the view's place says why in the words of the one loading state,
// with a way to try again where trying again can help, and the sidebar stays
// usable.
import { Component, type ReactNode } from 'react';
import { GivenUp } from '../api/client';
import { NOT_ANSWERING, RESTARTED, toFrontendError } from '../api/errors';
import { LoadFailure } from '../common/viewLoad';
import { Spinner } from '../common/widgets/Spinner';
import { reloadFailedViews } from './viewTable';

interface Props {
  // A command asked of the back end once the files were refused: it tells a
  // back end that is not answering from one started again, which refuses
  // this page's files and commands alike for good.
  probe: () => Promise<unknown>;
  children: ReactNode;
}

// The failure's sentence: null while the back end is asked why.
export class ViewBoundary extends Component<Props, { failed: boolean; message: string | null }> {
  state = { failed: false, message: null as string | null };

  static getDerivedStateFromError() {
    return { failed: true, message: null };
  }

  componentDidCatch(error: unknown) {
    console.error('A view could not be shown:', error);
    // Files that did not come within the time limit already tell a back end
    // that takes connections and never answers (one started again refuses
    // at once): asking it why would only wait out a second limit.
    if (error instanceof GivenUp) {
      this.setState((s) => (s.failed ? { failed: true, message: NOT_ANSWERING } : null));
      return;
    }
    void this.props
      .probe()
      .then(
        () => NOT_ANSWERING,
        (e: unknown) => (toFrontendError(e).message === RESTARTED ? RESTARTED : NOT_ANSWERING),
      )
      .then((message) => this.setState((s) => (s.failed ? { failed: true, message } : null)));
  }

  retry = () => {
    reloadFailedViews();
    this.setState({ failed: false, message: null });
  };

  render() {
    if (!this.state.failed) return this.props.children;
    if (this.state.message === null) return <Spinner size="lg" label="Loading" />;
    return <LoadFailure message={this.state.message} onRetry={this.retry} />;
  }
}
